// A script macro invoked as a statement: @name(args).
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/scriptexec.h"
#include "util/format.h"

namespace tvx {
namespace {

Result<MacroInvocation> ParseMacro(const SplitLine& p, CompilerContext&) {
  return ParseMacroInvocation(std::string(TrimSpace(p.line.text)));
}

Result<std::vector<std::string>> GenerateMacro(const MacroInvocation& m, CompilerContext& ctx) {
  auto out = ExecuteMacro(m.name, m.args, ctx);
  if (!out) return Wrapf(out.error(), "macro %s: %w", m.name);
  out->push_back(Sprintf("; end @%s", m.name));
  return out;
}

}  // namespace

// Any line that starts with "@", whether it splits or not (the invocation
// is parsed from the text).
Statement MacroStatement() {
  return MakeStatement<ParseMacro, GenerateMacro>({
      .name = "@",
      .keywords = {},
      .keywordCounts = 0,
      .shortCounts = kAnyParamCount,
      .matches = [](const SplitLine& p, const CompilerContext&) { return StartsWith(TrimSpace(p.line.text), "@"); },
  });
}

}  // namespace tvx
