#include "util/format.h"

#include <fmt/printf.h>

#include "util/quote.h"

namespace tvx {
namespace {

long long AsInt(const FormatArg& a) {
  switch (a.type) {
    case FormatArg::Type::Int: return a.i;
    case FormatArg::Type::Uint: return static_cast<long long>(a.u);
    case FormatArg::Type::Double: return static_cast<long long>(a.d);
    case FormatArg::Type::Bool: return a.b ? 1 : 0;
    case FormatArg::Type::String: return 0;
  }
  return 0;
}

std::string DefaultText(const FormatArg& a) {
  switch (a.type) {
    case FormatArg::Type::Int: return std::to_string(a.i);
    case FormatArg::Type::Uint: return std::to_string(a.u);
    case FormatArg::Type::Double: return fmt::format("{}", a.d);
    case FormatArg::Type::Bool: return a.b ? "true" : "false";
    case FormatArg::Type::String: return std::string(a.s);
  }
  return "";
}

void AppendHex(std::string& out, unsigned long long v, int width, bool upper) {
  char buf[24];
  int n = 0;
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    buf[n++] = digits[v & 15];
    v >>= 4;
  } while (v);
  for (int k = n; k < width; ++k) out += '0';
  while (n) out += buf[--n];
}

}  // namespace

std::string HexByte(unsigned v) {
  if (v <= 0xff) {  // the usual case, made without appending
    static constexpr char kDigits[] = "0123456789abcdef";
    const char text[3] = {'$', kDigits[v >> 4], kDigits[v & 15]};
    return std::string(text, sizeof text);
  }
  std::string out = "$";
  AppendHex(out, v, 2, false);
  return out;
}

std::string HexWord(unsigned v) {
  if (v <= 0xffff) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const char text[5] = {'$', kDigits[v >> 12], kDigits[(v >> 8) & 15], kDigits[(v >> 4) & 15], kDigits[v & 15]};
    return std::string(text, sizeof text);
  }
  std::string out = "$";
  AppendHex(out, v, 4, false);
  return out;
}

std::string FormatArgs(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  size_t need = format.size();
  for (const auto& a : args) need += a.type == FormatArg::Type::String ? a.s.size() : 8;
  out.reserve(need);
  size_t next = 0;
  auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };

  for (size_t i = 0; i < format.size(); ++i) {
    // Copy the literal text up to the next placeholder in one piece.
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == 's' && next < args.size() &&
        args[next].type == FormatArg::Type::String) {
      out.append(args[next++].s);
      ++i;
      continue;
    }
    // Collect flags, width and precision into a spec for fmt::sprintf.
    std::string spec = "%";
    size_t j = i + 1;
    while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos) {
      spec += format[j++];
    }
    if (j < format.size() && format[j] == '*') {
      const FormatArg* w = take();
      spec += std::to_string(w ? AsInt(*w) : 0);
      ++j;
    }
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') spec += format[j++];
    if (j < format.size() && format[j] == '.') {
      spec += format[j++];
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') spec += format[j++];
    }
    if (j >= format.size()) {
      out.append(format.substr(i));
      break;
    }
    char verb = format[j];
    i = j;
    const FormatArg* a = take();
    if (!a) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    // Fast paths for the forms generated code uses all the time.
    if (a->type == FormatArg::Type::String && (verb == 's' || verb == 'v' || verb == 'w') && spec.size() == 1) {
      out += a->s;
      continue;
    }
    if ((a->type == FormatArg::Type::Int || a->type == FormatArg::Type::Uint) &&
        (spec == "%" || spec == "%02" || spec == "%04")) {
      long long sv = a->type == FormatArg::Type::Int ? a->i : static_cast<long long>(a->u);
      if ((verb == 'x' || verb == 'X') && sv >= 0) {
        AppendHex(out, static_cast<unsigned long long>(sv), spec.size() == 1 ? 0 : spec[2] - '0', verb == 'X');
        continue;
      }
      if (verb == 'd' && spec.size() == 1) {
        out += a->type == FormatArg::Type::Int ? std::to_string(a->i) : std::to_string(a->u);
        continue;
      }
    }
    switch (verb) {
      case 'd':
      case 'x':
      case 'X':
      case 'o':
      case 'c':
        if (a->type == FormatArg::Type::Uint) {
          out += fmt::sprintf(spec + verb, a->u);
        } else if (a->type == FormatArg::Type::String) {
          out += a->s;
        } else {
          out += fmt::sprintf(spec + verb, AsInt(*a));
        }
        break;
      case 'f':
      case 'g':
      case 'e':
        out += fmt::sprintf(spec + verb, a->type == FormatArg::Type::Double ? a->d : static_cast<double>(AsInt(*a)));
        break;
      case 'q':
        out += fmt::sprintf(spec + 's', Quote(DefaultText(*a)));
        break;
      case 's':
      case 'v':
      case 'w':
      default:
        out += fmt::sprintf(spec + 's', DefaultText(*a));
        break;
    }
  }
  return out;
}

}  // namespace tvx
