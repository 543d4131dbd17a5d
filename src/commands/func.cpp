// FUNC and FEND: opening functions (with their parameters) and closing all
// open functions with one return.
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/context.h"

namespace tvx {
namespace {

class FuncCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"FUNC"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"FUNC"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    funcName_.clear();
    auto name = ctx.Functions.HandleFuncDecl(line);
    if (!name) return name.error();
    funcName_ = *name;
    ctx.Blocks.Open(BlockKind::Func, ctx.CurrentLine);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override {
    if (funcName_.empty()) return std::vector<std::string>{};
    return std::vector<std::string>{Sprintf("; @@FUNC_BEGIN %s", funcName_), funcName_};
  }

 private:
  std::string funcName_;
};

class FendCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"FEND"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"FEND"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    auto params = ParseParams(line.Text);
    if (!params) return params.error();
    if (params->size() > 1) return Errorf("FEND: no parameters expected, got %d", params->size() - 1);
    // A lone FEND would put a return into the code where none was meant.
    if (ctx.Functions.CurrentFunction().empty()) return MakeError("FEND: not inside FUNC block");
    ctx.Blocks.CloseAll(BlockKind::Func);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override { return ctx.Functions.EndFunction(); }
};

}  // namespace

std::unique_ptr<Command> NewFuncCommand() { return std::make_unique<FuncCommand>(); }
std::unique_ptr<Command> NewFendCommand() { return std::make_unique<FendCommand>(); }

}  // namespace tvx
