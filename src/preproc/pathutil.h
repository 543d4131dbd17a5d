// Lexical path handling with "/" as separator: cleaning, joining, the
// directory part, and making a path absolute against the working directory.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace tvx {

// The shortest equivalent path: duplicate separators, "." elements and
// ".." elements that follow a name are removed; ".." at the root is dropped.
// An empty result is ".".
std::string CleanPath(std::string_view path);

// a and b with one separator between them, cleaned. Empty parts are left
// out; two empty parts give "". A b that is itself absolute is still put
// under a.
std::string JoinPath(std::string_view a, std::string_view b);

// Everything before the last separator, cleaned ("." when there is none).
std::string DirPath(std::string_view path);

bool IsAbsolutePath(std::string_view path);

// path made absolute against the working directory, cleaned.
Result<std::string> AbsolutePath(std::string_view path);

}  // namespace tvx
