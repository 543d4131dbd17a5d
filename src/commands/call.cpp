// Function calls, written "CALL name(args)" or, for a function declared
// earlier, "name(args)" / "name".
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/context.h"

namespace tvx {
namespace {

class CallCommand : public Command {
 public:
  explicit CallCommand(FunctionHandler& funcHandler) : funcHandler_(funcHandler) {}

  bool WillHandle(const Line& line) override {
    const auto& params = SplitOrEmpty(line);
    if (params.empty()) return false;
    const std::string first(params[0]);
    if (ToUpper(first) == "CALL") return true;
    if (funcHandler_.FuncExists(first)) return true;
    size_t paren = first.find('(');
    return paren != std::string::npos && paren > 0 && funcHandler_.FuncExists(first.substr(0, paren));
  }

  Status Interpret(const Line& line, CompilerContext&) override {
    asmOutput_.clear();
    auto lines = funcHandler_.HandleFuncCall(line);
    if (!lines) return lines.error();
    asmOutput_ = std::move(*lines);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override { return asmOutput_; }

 private:
  FunctionHandler& funcHandler_;
  std::vector<std::string> asmOutput_;
};

}  // namespace

std::unique_ptr<Command> NewCallCommand(FunctionHandler& funcHandler) {
  return std::make_unique<CallCommand>(funcHandler);
}

}  // namespace tvx
