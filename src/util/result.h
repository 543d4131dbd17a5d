// Error values and the Result type used by every fallible operation.
//
// An Error carries its full message and a kind. Wrapping an error with a
// prefix ("compilation failed: %w") makes a new message but keeps the kind, so
// a caller can still ask whether a halt request sits somewhere inside.
#pragma once

#include "util/format.h"

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tvx {

enum class ErrorKind {
  Plain,
  Halt,  // #HALT directive: the run stops with exit code 2
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Plain;
  // What would work instead, shown as "hint: ..." after the message; empty
  // when there is nothing to suggest. Wrapping keeps it.
  std::string hint;
  // The 1-based byte column of the offending word in the source line, 0
  // when it is not known. Wrapping keeps it.
  int column = 0;
  // When set, column counts from the start of this text rather than of the
  // line: a piece of the line (an operand, an expression) as the statement
  // split it, whose place in the line the compiler finds when it shows the
  // error. Wrapping keeps it.
  std::string columnIn;

  bool Is(ErrorKind k) const { return kind == k; }
};

// Errorf formats a new error with printf-style placeholders.
template <typename... Args>
Error Errorf(std::string_view format, const Args&... args) {
  return Error{Sprintf(format, args...), ErrorKind::Plain, {}, 0, {}};
}

inline Error MakeError(std::string message, ErrorKind kind = ErrorKind::Plain) {
  return Error{std::move(message), kind, {}, 0, {}};
}

// Wrapf wraps `inner` with a format whose %w (its last placeholder) stands
// for the inner message. The inner error's kind is kept.
template <typename... Args>
Error Wrapf(const Error& inner, std::string_view format, const Args&... args) {
  return Error{Sprintf(format, args..., inner.message), inner.kind, inner.hint, inner.column, inner.columnIn};
}

// The error pointing at the 1-based column `column` of text, a piece of the
// source line (see Error::columnIn).
inline Error AtColumnOf(Error err, std::string_view text, int column) {
  err.column = column;
  err.columnIn = std::string(text);
  return err;
}

// The error with a hint attached (an empty hint leaves it without one).
inline Error WithHint(Error err, std::string hint) {
  err.hint = std::move(hint);
  return err;
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { assert(failed_); return err_; }

 private:
  Error err_;
  bool failed_ = false;
};

using Status = Result<void>;

inline Status Ok() { return Status(); }

}  // namespace tvx

// Propagate a failed Status/Result unchanged.
#define TVX_RETURN_IF_ERROR(expr)            \
  do {                                       \
    auto tvx_status_ = (expr);               \
    if (!tvx_status_.ok()) return tvx_status_.error(); \
  } while (0)
