// Running scripts needs the Starlark interpreter, which is not wired in yet.
#include "compiler/scriptexec.h"

namespace tvx {

Result<std::vector<std::string>> executeScript(const std::vector<std::string>&, CompilerContext&, bool) {
  return MakeError("SCRIPT blocks are not supported yet");
}

Result<std::vector<std::string>> ExecuteMacro(const std::string& name, const std::vector<std::string>&,
                                              CompilerContext& ctx) {
  if (!ctx.ScriptMacros.count(name)) return Errorf("undefined macro: %s", name);
  return MakeError("script macros are not supported yet");
}

}  // namespace tvx
