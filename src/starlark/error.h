// Errors inside the interpreter. A failing operation throws EvalError; the
// exception unwinds to the innermost script function call (which records
// the position of the failing operation) and finally to ExecFile, which
// turns it into an error message. Errors thrown by a built-in function get
// the function's name as a prefix ("pop: missing key") when they leave it,
// unless they already carry a position (they came from script code that the
// built-in called).
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>

namespace starlark {

struct Pos {
  uint32_t line = 0;  // 1-based; 0 means unknown
  uint32_t col = 0;   // 1-based
};

struct EvalError {
  EvalError() = default;
  explicit EvalError(std::string m) : msg(std::move(m)) {}

  std::string msg;       // bare message, no position
  bool positioned = false;  // raised by script code; pos is set
  bool named = false;       // already prefixed with a built-in's name
  Pos pos;
  const std::string* file = nullptr;  // owned by the executing program
  bool cancelled = false;             // step limit: never caught by scripts
};

[[noreturn]] void Fail(std::string msg);

template <typename... Args>
[[noreturn]] void Failf(fmt::format_string<Args...> f, Args&&... args) {
  Fail(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace starlark
