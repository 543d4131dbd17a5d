// The second stage of a compile. Takes the context after the last statement;
// reports the statement blocks left open (an error at each opening line,
// innermost first) and the end-of-compile warnings: absolute addresses
// shared along call chains, symbols never used, functions never called.
#pragma once

#include <vector>

#include "compiler/context.h"
#include "preproc/line.h"
#include "util/result.h"

namespace tvx {

Status CheckProgramEnd(const std::vector<Line>& lines, CompilerContext& ctx);

}  // namespace tvx
