#include "compiler/context.h"

namespace tvx {

CompilerContext::CompilerContext(const Pragma& pragma)
    : PragmaSets(pragma), Functions(Symbols, GeneralStack, ConstStrHandler, PragmaSets) {
  Symbols.SetFunctionHandler(&Functions);
  Symbols.SetPragma(&PragmaSets);
}

ScopeList CompilerContext::CurrentScope() const {
  const std::string& f = Functions.CurrentFunction();
  if (f.empty()) return {};
  return {f};
}

std::unique_ptr<CompilerContext> NewCompilerContext(const Pragma& pragma) {
  return std::make_unique<CompilerContext>(pragma);
}

}  // namespace tvx
