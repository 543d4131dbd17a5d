// Writing the output file in one piece.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tvx {

// WriteOutput writes the lines joined with "\n", plus one final "\n", to path.
// The text goes to a temporary file beside path that is then renamed over it,
// so path is either left as it was or holds the whole new text. A new file
// gets permission bits 0644 (less the umask); a replaced file keeps its bits.
Status WriteOutput(const std::string& path, const std::vector<std::string>& lines);
// The same for a finished text, written as it is.
Status WriteOutputText(const std::string& path, std::string_view text);

// SameFile tells whether both paths exist and name the same file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tvx
