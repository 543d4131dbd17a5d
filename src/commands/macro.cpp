// A script macro invoked as a statement: @name(args).
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/scriptexec.h"
#include "util/format.h"

namespace tvx {
namespace {

Result<MacroInvocation> parseMacro(const SplitLine& p, CompilerContext&) {
  return ParseMacroInvocation(std::string(TrimSpace(p.line.Text)));
}

Result<std::vector<std::string>> generateMacro(const MacroInvocation& m, CompilerContext& ctx) {
  auto out = ExecuteMacro(m.Name, m.Args, ctx);
  if (!out) return Wrapf(out.error(), "macro %s: %w", m.Name);
  out->push_back(Sprintf("; end @%s", m.Name));
  return out;
}

}  // namespace

// Any line that starts with "@", whether it splits or not (the invocation
// is parsed from the text).
Statement MacroStatement() {
  return MakeStatement<parseMacro, generateMacro>({
      .name = "@",
      .keywords = {},
      .keywordCounts = 0,
      .shortCounts = kAnyParamCount,
      .matches = [](const SplitLine& p, const CompilerContext&) { return StartsWith(TrimSpace(p.line.Text), "@"); },
  });
}

}  // namespace tvx
