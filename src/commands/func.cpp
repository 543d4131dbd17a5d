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

Result<FuncRecord> parseFunc(const SplitLine& p, CompilerContext& ctx) {
  auto name = ctx.Functions.HandleFuncDecl(p.line);
  if (!name) return name.error();
  ctx.Blocks.Open(BlockKind::Func, ctx.CurrentLine);
  return FuncRecord{std::move(*name)};
}

Result<std::vector<std::string>> generateFunc(const FuncRecord& r, CompilerContext&) {
  if (r.name.empty()) return std::vector<std::string>{};
  return std::vector<std::string>{Sprintf("; @@FUNC_BEGIN %s", r.name), r.name};
}

Result<NoRecord> parseFend(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() > 1) return Errorf("FEND: no parameters expected, got %d", p.size() - 1);
  // A lone FEND would put a return into the code where none was meant.
  if (ctx.Functions.CurrentFunction().empty()) return MakeError("FEND: not inside FUNC block");
  ctx.Blocks.CloseAll(BlockKind::Func);
  return NoRecord{};
}

Result<std::vector<std::string>> generateFend(const NoRecord&, CompilerContext& ctx) {
  return ctx.Functions.EndFunction();
}

}  // namespace

Statement FuncStatement() { return MakeStatement<parseFunc, generateFunc>({.name = "FUNC", .keywords = {"FUNC"}}); }
Statement FendStatement() { return MakeStatement<parseFend, generateFend>({.name = "FEND", .keywords = {"FEND"}}); }

}  // namespace tvx
