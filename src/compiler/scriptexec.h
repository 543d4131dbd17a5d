// SCRIPT blocks, SCRIPT LIBRARY globals and SCRIPT MACRO definitions and
// invocations: scripts print assembler lines.
#pragma once

#include <string>
#include <vector>

#include "compiler/context.h"
#include "util/result.h"

namespace tvx {

struct MacroHeader {
  std::string Name;
  std::vector<std::string> Params;
};

struct MacroInvocation {
  std::string Name;
  std::vector<std::string> Args;
};

// Runs a plain block (wrapped in a function) or a library (top level; its
// globals are kept in the context). Returns the printed lines.
Result<std::vector<std::string>> executeScript(const std::vector<std::string>& lines, CompilerContext& ctx,
                                               bool isLibrary);
Result<std::vector<std::string>> ExecuteMacro(const std::string& name, const std::vector<std::string>& args,
                                              CompilerContext& ctx);
std::string expandVariables(const std::string& text, const CompilerContext& ctx);
Result<MacroInvocation> ParseMacroInvocation(const std::string& text);
Result<std::vector<std::string>> splitMacroArgs(const std::string& text);
Result<MacroHeader> parseMacroHeader(const std::string& line);

}  // namespace tvx
