// Turns a resolved syntax tree into executable code.
#pragma once

#include "starlark/code.h"
#include "starlark/syntax.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace starlark {

using PredeclaredMap = std::unordered_map<std::string, Value>;

// `file` must have been resolved without errors, with predeclared names
// taken from `predeclared`.
std::shared_ptr<Program> Compile(const File& file, const PredeclaredMap& predeclared);

}  // namespace starlark
