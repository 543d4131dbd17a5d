// printf-style formatting with the message placeholders the compiler uses:
// the usual %d %s %x %X %c with flags and widths (including %*d), plus
//   %q  a string in double quotes with Go-style escapes (see Quote),
//   %v  a value's default text,
//   %w  a wrapped error's message (same as %s here; see Wrapf).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tvx {

struct FormatArg {
  enum class Type { Int, Uint, Double, String, Bool } type;
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  std::string_view s;  // refers to the caller's argument, alive for the call
  bool b = false;

  template <typename T>
  static FormatArg From(const T& v) {
    FormatArg a{};
    if constexpr (std::is_same_v<T, bool>) {
      a.type = Type::Bool, a.b = v;
    } else if constexpr (std::is_same_v<T, char>) {
      a.type = Type::Int, a.i = static_cast<unsigned char>(v);
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      if constexpr (std::is_signed_v<T> || std::is_enum_v<T>) {
        a.type = Type::Int, a.i = static_cast<long long>(v);
      } else {
        a.type = Type::Uint, a.u = static_cast<unsigned long long>(v);
      }
    } else if constexpr (std::is_floating_point_v<T>) {
      a.type = Type::Double, a.d = v;
    } else {
      a.type = Type::String, a.s = std::string_view(v);
    }
    return a;
  }
};

std::string FormatArgs(std::string_view format, std::span<const FormatArg> args);

// "$" and v in lower-case hexadecimal with at least two digits ("$%02x"),
// and with at least four ("$%04x"): the operands of generated code, made
// without parsing a format.
std::string HexByte(unsigned v);
std::string HexWord(unsigned v);

template <typename... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return FormatArgs(format, {});
  } else {
    const FormatArg list[] = {FormatArg::From(args)...};
    return FormatArgs(format, list);
  }
}

}  // namespace tvx
