// Errors of the compile shown at their source line with the lines around it.
#pragma once

#include <string>
#include <vector>

#include "preproc/line.h"
#include "util/diagnostic.h"
#include "util/result.h"

namespace tvx {

// An error at lines[index] with the lines around it; without a place when
// index is outside lines.
Diagnostic ErrorAtLine(const std::vector<Line>& lines, int index, std::string message);
// An error at the line that opened the block whose first line is
// lines[first] (the ASM or SCRIPT line, which is not in lines), with the
// lines around it; at lines[first] when that line names no opener.
Diagnostic ErrorAtBlockOpener(const std::vector<Line>& lines, int first, std::string message);
// Reports err at lines[index] (with its column and hint) to sink.
void ReportErrorAt(const DiagnosticSink& sink, const std::vector<Line>& lines, int index, const Error& err);

}  // namespace tvx
