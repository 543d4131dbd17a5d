// Stage 2, program end: the context after the last statement in; the
// errors for blocks left open and the end-of-compile warnings out.
#include "compiler/program_end.h"

#include "compiler/error_excerpt.h"
#include "util/format.h"

namespace tvx {

Status CheckProgramEnd(const std::vector<Line>& lines, CompilerContext& ctx) {
  if (!ctx.Blocks.Empty()) {
    for (const OpenBlock& b : ctx.Blocks.InnermostFirst()) {
      ReportErrorAt(ctx.Diagnostics, lines, b.LineIndex,
                    Errorf("%s: block not closed: %s expected before the end of the program", BlockOpener(b.Kind),
                           BlockCloser(b.Kind)));
    }
    return MakeError("compilation failed");
  }
  if (auto w = ctx.Functions.AbsoluteOverlapWarning()) ctx.Diagnostics.Report(std::move(*w));
  for (auto& w : ctx.Symbols.CheckUnused(ctx.Functions.GetFunctionsWithRemovePragma())) {
    ctx.Diagnostics.Report(std::move(w));
  }
  for (auto& w : ctx.Functions.CheckUnusedFunctions()) ctx.Diagnostics.Report(std::move(w));
  return Ok();
}

}  // namespace tvx
