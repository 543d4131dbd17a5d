// The script interpreter as the compiler uses it: execute a source text as
// one file with predeclared names, a print callback and a step limit, and
// get back the file's (frozen) global variables or an error.
//
// The dialect: the `set` built-in is available; `while` loops, top-level
// `if`/`for`, rebinding a global and recursion are rejected; `load` is only
// available when Options::load is set (the conformance tests use it).
//
// Values are reference counted and not thread-safe: use the interpreter
// from one thread at a time.
#pragma once

#include "starlark/thread.h"
#include "starlark/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace starlark {

struct Options {
  // Execution steps allowed (statements, loop iterations and calls each
  // count one); <= 0 means no limit.
  int64_t maxSteps = 1000000;
  // Bytes all script values together may hold (roughly: strings, elements,
  // and a fixed cost per value), checked at every step; <= 0 means no limit.
  int64_t maxMemory = int64_t{1} << 30;
  // Serves load statements; when empty, load is a static error.
  LoadFn load;
};

using NamedValues = std::vector<std::pair<std::string, Value>>;

enum class ErrorPhase { None, Syntax, Resolve, Runtime };

struct ExecResult {
  bool ok = false;
  ErrorPhase phase = ErrorPhase::None;  // where the error arose
  // On failure: "file:line:col: message" (position omitted when unknown).
  std::string error;
  std::string message;  // the message alone
  int line = 0;
  int col = 0;
  // On success: the file's global variables in order of definition, frozen.
  NamedValues globals;
};

ExecResult ExecFile(std::string_view filename, std::string_view source, const NamedValues& predeclared,
                    const PrintFn& print, const Options& opts = Options());

// The math module value (predeclare it as "math").
Value MathModule();

}  // namespace starlark
