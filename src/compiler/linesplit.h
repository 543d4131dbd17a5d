// The parameters of a source line, split once by the compile driver for
// matching the line to its statement and parsing it.
#pragma once

#include <string_view>
#include <vector>

#include "preproc/line.h"

namespace tvx {

// Splits the line's text; an empty list when splitting fails (an unclosed
// string). The split of the last text is kept and handed out again while
// the text stays the same. The views stay valid until the next call of
// SplitOrEmpty or SetCompiledLine (for the marked line: while it is
// marked); copy what must live longer.
const std::vector<std::string_view>& SplitOrEmpty(const Line& line);

// Marks the line the driver is compiling (nullptr: none): until the next
// call, SplitOrEmpty of that very line returns its split without comparing
// the text again. The line must stay unchanged while it is marked.
void SetCompiledLine(const Line* line);

}  // namespace tvx
