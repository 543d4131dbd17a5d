// The standard library carried inside the program: every file under the
// project's lib/ directory, read-only, keyed "lib/<path>" with "/" separators
// (lib/c64defs.tvx, lib/fat16/fat16lib.tvx).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tvx {

// All embedded files, path to contents.
const std::map<std::string, std::string_view, std::less<>>& EmbeddedFiles();

// Contents of one embedded file, if present.
std::optional<std::string_view> EmbeddedFileContent(std::string_view path);

// Lines of one embedded file (split as SplitLines does); a missing file is
// the error "open %s: file does not exist".
Result<std::vector<std::string>> ReadEmbeddedFile(std::string_view path);

}  // namespace tvx
