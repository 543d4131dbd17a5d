// Stage 4, function removal: CompiledCode in, the same without the unused
// functions marked for removal out, each function marked referenced or not.
#include "compiler/function_removal.h"

#include "util/format.h"

namespace tvx {

namespace {

void reportRemoved(const FunctionCode& f, const CompilerContext& ctx) {
  const FuncDecl* decl = ctx.Functions.findFunc(f.Name);
  Diagnostic info;
  info.severity = Severity::Info;
  info.toStdout = true;
  info.message = Sprintf("FUNC %s removed.", f.Name);
  if (decl && !decl->DeclLine.Filename.empty()) {
    info.file = decl->DeclLine.Filename;
    info.line = decl->DeclLine.LineNo;
  }
  ctx.Diagnostics.Report(std::move(info));
}

}  // namespace

void RemoveUnusedFunctions(CompiledCode& code, const CompilerContext& ctx) {
  code.Removed = ctx.Functions.GetFunctionsToRemove();
  for (FunctionCode& f : code.Functions) {
    for (const std::string& m : ctx.Functions.GroupMembers(f.Name)) {
      f.Referenced = f.Referenced || ctx.Functions.WasCalled(m);
    }
    f.Removed = code.Removed.count(f.Name) != 0;
  }
  if (code.Removed.empty()) return;

  // A group is removed as a whole, and its members' spans nest in the
  // first one's: the cut runs from the first removed line to the end of the
  // span that covers it.
  AsmLines kept;
  kept.Reserve(code.Main.Size(), code.Main.Text().size());
  std::vector<int32_t> keptOrigin;
  if (code.Tracked) keptOrigin.reserve(code.MainOrigin.size());
  uint32_t next = 0;  // first main line not yet copied or cut
  auto copyUpTo = [&](uint32_t end) {
    for (; next < end; ++next) {
      kept.Add(code.Main[next]);
      if (code.Tracked) keptOrigin.push_back(code.MainOrigin[next]);
    }
  };
  // Each function's first line in the kept code follows from the lines cut
  // before it.
  for (FunctionCode& f : code.Functions) {
    const uint32_t first = f.First, end = f.End;
    if (first >= next) copyUpTo(first);
    const uint32_t cut = next - static_cast<uint32_t>(kept.Size());
    if (f.Removed) {
      if (end > next) next = end;
      reportRemoved(f, ctx);
      f.First = f.End = static_cast<uint32_t>(kept.Size());
    } else {
      f.First = first - cut;
      f.End = end - cut;
    }
  }
  copyUpTo(static_cast<uint32_t>(code.Main.Size()));
  code.Main = std::move(kept);
  if (code.Tracked) code.MainOrigin = std::move(keptOrigin);
  code.Optimizable.clear();
}

}  // namespace tvx
