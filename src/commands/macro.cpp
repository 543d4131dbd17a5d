// A script macro invoked as a statement: @name(args).
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/scriptexec.h"
#include "util/format.h"

namespace tvx {
namespace {

class MacroCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return StartsWith(TrimSpace(line.Text), "@"); }

  Status Interpret(const Line& line, CompilerContext&) override {
    macroName_.clear();
    args_.clear();
    auto inv = ParseMacroInvocation(std::string(TrimSpace(line.Text)));
    if (!inv) return inv.error();
    macroName_ = inv->Name;
    args_ = inv->Args;
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    auto out = ExecuteMacro(macroName_, args_, ctx);
    if (!out) return Wrapf(out.error(), "macro %s: %w", macroName_);
    out->push_back(Sprintf("; end @%s", macroName_));
    return out;
  }

 private:
  std::string macroName_;
  std::vector<std::string> args_;
};

}  // namespace

std::unique_ptr<Command> NewMacroCommand() { return std::make_unique<MacroCommand>(); }

}  // namespace tvx
