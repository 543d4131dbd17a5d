// Function declarations, calls and the call-graph analyses are not built
// yet: declarations and calls fail plainly, the analyses report nothing.
#include "compiler/funchandler.h"

namespace tvx {

Result<std::string> FunctionHandler::HandleFuncDecl(const Line& line) {
  return Errorf("%s:%d: FUNC: not supported yet", line.Filename, line.LineNo);
}

std::vector<std::string> FunctionHandler::EndFunction() { return {"\trts"}; }

Result<std::vector<std::string>> FunctionHandler::HandleFuncCall(const Line& line) {
  return Errorf("%s:%d: CALL: not supported yet", line.Filename, line.LineNo);
}

void FunctionHandler::ReportAbsoluteOverlaps() const {}
std::vector<std::string> FunctionHandler::CheckUnusedFunctions() const { return {}; }
NameSet FunctionHandler::GetFunctionsToRemove() const { return {}; }
NameSet FunctionHandler::GetFunctionsWithRemovePragma() const { return {}; }

}  // namespace tvx
