// SCRIPT blocks, SCRIPT LIBRARY globals and SCRIPT MACRO definitions and
// invocations: scripts print assembler lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/context.h"
#include "util/result.h"

namespace tvx {

// Execution steps one script block or macro invocation may take (statements,
// loop iterations and calls each count one).
inline constexpr int64_t kScriptStepLimit = 1000000;
// Bytes the values of one script run may hold together.
inline constexpr int64_t kScriptMemoryLimit = int64_t{256} << 20;
// Bytes one script run may print (its output becomes assembler lines).
inline constexpr size_t kScriptOutputLimit = size_t{64} << 20;

struct MacroHeader {
  std::string name;
  std::vector<std::string> params;
};

struct MacroInvocation {
  std::string name;
  std::vector<std::string> args;
};

// Runs a plain block (wrapped in a function) or a library (top level; its
// globals are kept in the context). Returns the printed lines.
Result<std::vector<std::string>> ExecuteScript(const std::vector<std::string>& lines, CompilerContext& ctx,
                                               bool isLibrary);
Result<std::vector<std::string>> ExecuteMacro(const std::string& name, const std::vector<std::string>& args,
                                              CompilerContext& ctx);
std::string ExpandVariables(const std::string& text, const CompilerContext& ctx);
Result<MacroInvocation> ParseMacroInvocation(const std::string& text);
Result<std::vector<std::string>> SplitMacroArgs(const std::string& text);
Result<MacroHeader> ParseMacroHeader(const std::string& line);

}  // namespace tvx
