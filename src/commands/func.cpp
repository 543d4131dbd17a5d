// FUNC and FEND: opening functions (with their parameters) and closing all
// open functions with one return.
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/context.h"

namespace tvx {
namespace {

// The parse declares the function and its parameters.
struct FuncRecord {
  std::string name;
};

Result<FuncRecord> ParseFunc(const SplitLine& p, CompilerContext& ctx) {
  auto name = ctx.functions.HandleFuncDecl(p.line);
  if (!name) return name.error();
  ctx.blocks.Open(BlockKind::Func, ctx.currentLine);
  return FuncRecord{std::move(*name)};
}

Result<std::vector<std::string>> GenerateFunc(const FuncRecord& r, CompilerContext&) {
  if (r.name.empty()) return std::vector<std::string>{};
  return std::vector<std::string>{Sprintf("; @@FUNC_BEGIN %s", r.name), r.name};
}

Result<NoRecord> ParseFend(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() > 1) return Errorf("FEND: no parameters expected, got %d", p.size() - 1);
  // A lone FEND would put a return into the code where none was meant.
  if (ctx.functions.CurrentFunction().empty()) return MakeError("FEND: not inside FUNC block");
  ctx.blocks.CloseAll(BlockKind::Func);
  return NoRecord{};
}

Result<std::vector<std::string>> GenerateFend(const NoRecord&, CompilerContext& ctx) {
  return ctx.functions.EndFunction();
}

}  // namespace

Statement FuncStatement() { return MakeStatement<ParseFunc, GenerateFunc>({.name = "FUNC", .keywords = {"FUNC"}}); }
Statement FendStatement() { return MakeStatement<ParseFend, GenerateFend>({.name = "FEND", .keywords = {"FEND"}}); }

}  // namespace tvx
