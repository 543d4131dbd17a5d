// Stage 2, program end: the context after the last statement in; the
// errors for blocks left open and the end-of-compile warnings out.
#include "compiler/program_end.h"

#include "compiler/error_excerpt.h"
#include "util/format.h"

namespace tvx {

Status CheckProgramEnd(const std::vector<Line>& lines, CompilerContext& ctx) {
  if (!ctx.blocks.Empty()) {
    for (const OpenBlock& b : ctx.blocks.InnermostFirst()) {
      ReportErrorAt(ctx.diagnostics, lines, b.lineIndex,
                    Errorf("%s: block not closed: %s expected before the end of the program", BlockOpener(b.kind),
                           BlockCloser(b.kind)));
    }
    return MakeError("compilation failed");
  }
  if (auto w = ctx.functions.AbsoluteOverlapWarning()) ctx.diagnostics.Report(std::move(*w));
  for (auto& w : ctx.symbols.CheckUnused(ctx.functions.GetFunctionsWithRemovePragma())) {
    ctx.diagnostics.Report(std::move(w));
  }
  for (auto& w : ctx.functions.CheckUnusedFunctions()) ctx.diagnostics.Report(std::move(w));
  return Ok();
}

}  // namespace tvx
