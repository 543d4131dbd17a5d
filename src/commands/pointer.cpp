// POINTER: store the address of a variable, an assembler label or a literal
// address into a word variable.
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/name_hints.h"
#include "util/format.h"

namespace tvx {
namespace {

class PointerCommand : public Command {
 public:
  CommandShape Shape() const override { return {ParamCount(4), {"POINTER"}}; }

  bool WillHandle(const Line& line) override {
    const auto& p = SplitOrEmpty(line);
    return p.size() == 4 && ToUpper(p[0]) == "POINTER";
  }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    pointerVarName_.clear();
    targetVarName_.clear();
    targetLabel_.clear();
    targetAddress_ = 0;
    isVar_ = false;
    isLabel_ = false;
    auto params = ParseParams(line.Text);
    if (!params) return params.error();
    const auto& p = *params;
    Symbol* ptr = ctx.Symbols.Lookup(p[1], ctx.CurrentScope());
    if (!ptr) return WithNameHint(Errorf("POINTER: unknown variable %q", p[1]), p[1], line, ctx);
    if (!ptr->IsWord()) return Errorf("POINTER: variable %q is not a word", p[1]);
    pointerVarName_ = ptr->FullName();
    if (ToUpper(p[2]) != "TO" && p[2] != "->") {
      return Errorf("POINTER: parameter #3 must be 'TO' or '->', got %q", p[2]);
    }
    auto target = ParseOperand(p[3], ctx);
    if (!target) {
      isLabel_ = true;
      targetLabel_ = p[3];
    } else if (target->IsVar) {
      isVar_ = true;
      targetVarName_ = target->VarName;
    } else {
      targetAddress_ = target->Value;
    }
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    std::vector<std::string> out;
    std::string target;
    if (isLabel_) {
      target = targetLabel_;
    } else if (isVar_) {
      target = targetVarName_;
    } else {
      target = ctx.GeneralStack.Push();
      out.push_back(Sprintf("%s = %d", target, targetAddress_));
    }
    out.push_back(Sprintf("\tldx #<%s", target));
    out.push_back(Sprintf("\tlda #>%s", target));
    out.push_back(Sprintf("\tsta %s+1", pointerVarName_));
    out.push_back(Sprintf("\tstx %s", pointerVarName_));
    return out;
  }

 private:
  std::string pointerVarName_;
  std::string targetVarName_;
  std::string targetLabel_;
  uint16_t targetAddress_ = 0;
  bool isVar_ = false;
  bool isLabel_ = false;
};

}  // namespace

std::unique_ptr<Command> NewPointerCommand() { return std::make_unique<PointerCommand>(); }

}  // namespace tvx
