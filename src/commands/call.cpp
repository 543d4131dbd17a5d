// Function calls, written "CALL name(args)" or, for a function declared
// earlier, "name(args)" / "name".
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/context.h"

namespace tvx {
namespace {

// The function handler checks a call and makes its code in one step (it
// also notes who calls whom); the record holds that code.
struct CallRecord {
  std::vector<std::string> code;
};

Result<CallRecord> ParseCall(const SplitLine& p, CompilerContext& ctx) {
  auto lines = ctx.functions.HandleFuncCall(p.line);
  if (!lines) return lines.error();
  return CallRecord{std::move(*lines)};
}

Status GenerateCall(const CallRecord& r, CompilerContext&, AsmLines& out) {
  out.Add(r.code);
  return Ok();
}

// "name" or "name(..." of a function declared earlier.
bool NamesFunction(const SplitLine& p, const CompilerContext& ctx) {
  const std::string first(p[0]);
  if (ctx.functions.FuncExists(first)) return true;
  size_t paren = first.find('(');
  return paren != std::string::npos && paren > 0 && ctx.functions.FuncExists(first.substr(0, paren));
}

}  // namespace

Statement CallStatement() {
  return MakeStatement<ParseCall, GenerateCall>({
      .name = "CALL",
      .keywords = {"CALL"},
      .keywordCounts = kAnyParamCount,
      .shortCounts = kAnyParamCount & ~ParamCount(0),
      .matches = NamesFunction,
  });
}

}  // namespace tvx
