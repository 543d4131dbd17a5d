// Stage 4, function removal: CompiledCode in, the same without the unused
// functions marked for removal out, each function marked referenced or not.
#include "compiler/function_removal.h"

#include "util/format.h"

namespace tvx {

namespace {

void ReportRemoved(const FunctionCode& f, const CompilerContext& ctx) {
  const FuncDecl* decl = ctx.functions.FindFunc(f.name);
  Diagnostic info;
  info.severity = Severity::Info;
  info.toStdout = true;
  info.message = Sprintf("FUNC %s removed.", f.name);
  if (decl && !decl->declLine.filename.empty()) {
    info.file = decl->declLine.filename;
    info.line = decl->declLine.lineNo;
  }
  ctx.diagnostics.Report(std::move(info));
}

}  // namespace

void RemoveUnusedFunctions(CompiledCode& code, const CompilerContext& ctx) {
  code.removed = ctx.functions.GetFunctionsToRemove();
  for (FunctionCode& f : code.functions) {
    for (const std::string& m : ctx.functions.GroupMembers(f.name)) {
      f.referenced = f.referenced || ctx.functions.WasCalled(m);
    }
    f.removed = code.removed.count(f.name) != 0;
  }
  if (code.removed.empty()) return;

  // A group is removed as a whole, and its members' spans nest in the
  // first one's: the cut runs from the first removed line to the end of the
  // span that covers it.
  AsmLines kept;
  kept.Reserve(code.main.Size(), code.main.Text().size());
  std::vector<int32_t> keptOrigin;
  if (code.tracked) keptOrigin.reserve(code.mainOrigin.size());
  uint32_t next = 0;  // first main line not yet copied or cut
  auto copyUpTo = [&](uint32_t end) {
    for (; next < end; ++next) {
      kept.Add(code.main[next]);
      if (code.tracked) keptOrigin.push_back(code.mainOrigin[next]);
    }
  };
  // Each function's first line in the kept code follows from the lines cut
  // before it.
  for (FunctionCode& f : code.functions) {
    const uint32_t first = f.first, end = f.end;
    if (first >= next) copyUpTo(first);
    const uint32_t cut = next - static_cast<uint32_t>(kept.Size());
    if (f.removed) {
      if (end > next) next = end;
      ReportRemoved(f, ctx);
      f.first = f.end = static_cast<uint32_t>(kept.Size());
    } else {
      f.first = first - cut;
      f.end = end - cut;
    }
  }
  copyUpTo(static_cast<uint32_t>(code.main.Size()));
  code.main = std::move(kept);
  if (code.tracked) code.mainOrigin = std::move(keptOrigin);
  code.optimizable.clear();
}

}  // namespace tvx
