// Which file of the standard library declares a function: for the hint
// that names the #INCLUDE a call is missing.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tvx {

// The function names declared by FUNC lines in files (path to contents),
// each mapped to the path of the first file declaring it, without the
// leading "lib/" ("cbmiolib.tvx", "fat16/fat16lib.tvx").
std::map<std::string, std::string, std::less<>> BuildLibraryIndex(
    const std::map<std::string, std::string_view, std::less<>>& files);

// The library file that declares name in the embedded library, or "".
std::string LibraryFileDefining(std::string_view name);

}  // namespace tvx
