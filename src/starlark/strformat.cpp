// String formatting: the `%` operator and str.format.
//
// Neither has widths, flags or precision: "%02x" and "{:02x}" are errors
// whose messages say so, and scripts pad by hand.
#include "starlark/builtins.h"
#include "starlark/error.h"
#include "starlark/numfmt.h"
#include "starlark/ops.h"
#include "starlark/unicode.h"

#include <cctype>

namespace starlark {
namespace {

// Expects v to be an Int or a BigInt; anything else would be cast wrongly below. Negative numbers
// are written as a sign and magnitude, so -255 with 'x' gives "-ff". 'd' and 'i' both fall to the
// decimal default.
void WriteIntConv(std::string& out, const Value& v, char conv) {
  if (v.GetKind() == Kind::Int) {
    int64_t i = v.IntValue();
    switch (conv) {
      case 'o': out += fmt::format("{:o}", i); return;
      case 'x': out += fmt::format("{:x}", i); return;
      case 'X': out += fmt::format("{:X}", i); return;
      default: out += fmt::format("{}", i); return;
    }
  }
  const BigInt& b = v.As<BigIntObj>()->v;
  switch (conv) {
    case 'o': out += b.ToString(8); return;
    case 'x': out += b.ToString(16); return;
    case 'X': {
      std::string s = b.ToString(16);
      // The cast to unsigned char is required because toupper is undefined for negative char
      // values. Digits and a minus sign pass through unchanged.
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out += s;
      return;
    }
    default: out += b.ToString(10); return;
  }
}

// Serves only to choose a more helpful error message in Interpolate.
bool IsFlagOrWidth(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || c == '*';
}

}  // namespace

// Copies literal text up to each '%' and then writes one converted argument. A tuple supplies its
// elements in order, while any other x counts as a single argument; a tuple meant to be printed
// whole must therefore be wrapped in another tuple.
Value Interpolate(std::string_view format, const Value& x) {
  std::string out;
  out.reserve(format.size() + 16);
  size_t index = 0;
  size_t nargs = x.GetKind() == Kind::Tuple ? x.As<TupleObj>()->n : 1;
  size_t i = 0;
  while (i < format.size()) {
    size_t p = format.find('%', i);
    if (p == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, p - i));
    i = p + 1;
    // "%%" consumes no argument, so it is handled before any lookup.
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Value arg;
    // A keyed conversion such as %(name)s takes its value from the dict and doesn't read index,
    // though index still advances at the end of the round.
    if (i < format.size() && format[i] == '(') {
      size_t close = format.find(')', i + 1);
      if (close == std::string_view::npos) Fail("incomplete format key");
      std::string_view key = format.substr(i + 1, close - i - 1);
      if (x.GetKind() != Kind::Dict) Fail("format requires a mapping");
      Value* v = x.As<DictObj>()->ht.Find(NewString(key));
      if (v == nullptr) Failf("key not found: {}", key);
      arg = *v;
      i = close + 1;
    } else {
      if (index >= nargs) Fail("not enough arguments for format string");
      arg = x.GetKind() == Kind::Tuple ? x.As<TupleObj>()->Items()[index] : x;
    }
    if (i >= format.size()) Fail("incomplete format");
    char c = format[i];
    switch (c) {
      case 's':
        WriteStr(out, arg);
        break;
      case 'r':
        WriteValue(out, arg);
        break;
      case 'd':
      case 'i':
      case 'o':
      case 'x':
      case 'X': {
        Value iv;
        if (arg.IsAnyInt()) {
          iv = arg;
        } else if (arg.GetKind() == Kind::Float) {
          try {
            iv = FloatToInt(arg.FloatValue());
          } catch (EvalError& e) {
            // Raises the conversion error again with the format letter in front, so the script
            // sees which conversion failed.
            Failf("%{} format requires integer: {}", c, e.msg);
          }
        } else {
          Failf("%{} format requires integer: cannot convert {} to int", c, TypeName(arg));
        }
        WriteIntConv(out, iv, c);
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'F':
      case 'G': {
        double f;
        if (arg.GetKind() == Kind::Float) {
          f = arg.FloatValue();
        } else if (arg.IsAnyInt()) {
          f = arg.GetKind() == Kind::Int ? static_cast<double>(arg.IntValue()) : arg.As<BigIntObj>()->v.ToDouble();
        } else {
          Failf("%{} format requires float, not {}", c, TypeName(arg));
        }
        out += FormatFloatConv(f, c);
        break;
      }
      case 'c': {
        if (arg.IsAnyInt()) {
          // A BigInt leaves cp at -1, so the range check below rejects it without a separate case.
          int64_t cp = -1;
          if (arg.GetKind() == Kind::Int) cp = arg.IntValue();
          if (cp < 0 || cp > static_cast<int64_t>(kMaxRune))
            Failf("%c format requires a valid Unicode code point, got {}", Str(arg));
          AppendRune(out, static_cast<uint32_t>(cp));
        } else if (arg.GetKind() == Kind::String) {
          std::string_view s = StrView(arg);
          uint32_t cp;
          // The width of the first rune must equal the whole length, which means exactly one rune,
          // not one byte. The empty test comes first because decoding needs a byte.
          if (s.empty() || DecodeRune(s, 0, &cp) != s.size()) Fail("%c format requires a single-character string");
          out += s;
        } else {
          Failf("%c format requires int or single-character string, not {}", TypeName(arg));
        }
        break;
      }
      default:
        if (IsFlagOrWidth(c)) {
          Failf("unknown conversion %{}: Starlark's % operator has no width, flags or precision (pad by hand)", c);
        }
        // A byte of 0x80 or more is only a piece of a longer rune, so it is left out of the
        // message.
        if (static_cast<unsigned char>(c) < 0x80) Failf("unknown conversion %{}", c);
        Fail("unknown conversion");
    }
    CheckStringLen(out.size());
    ++i;
    ++index;
  }
  // A dict is exempt, since it counts as one argument even when the format uses none of its keys.
  if (index < nargs && x.GetKind() != Kind::Dict) Fail("too many arguments for format string");
  return NewString(out);
}

// Alternates between literal text and replacement fields until no '{' is left. Surplus arguments
// aren't reported.
Value FormatMethod(Thread&, const Value& self, const Args& a) {
  std::string_view format = StrView(self);
  std::string out;
  out.reserve(format.size() + 16);
  // Numbered and unnumbered fields can't be mixed in one format; keyword fields set neither flag
  // and go with both.
  bool automatic = false, manual = false;
  size_t index = 0;
  size_t i = 0;
  for (;;) {
    size_t brace = format.find('{', i);
    std::string_view literal = format.substr(i, brace == std::string_view::npos ? std::string_view::npos : brace - i);
    // Replace "}}" with "}" in the literal part; a lone '}' is an error.
    for (;;) {
      size_t j = literal.find('}');
      if (j == std::string_view::npos) {
        out += literal;
        break;
      }
      // Each '}' must be followed by another within this literal. For "a}}b", j is 1, "a}" is
      // written and the scan goes on with "b".
      if (j + 1 == literal.size() || literal[j + 1] != '}') Fail("single '}' in format");
      out += literal.substr(0, j + 1);
      literal.remove_prefix(j + 2);
    }
    if (brace == std::string_view::npos) break;
    if (brace + 1 < format.size() && format[brace + 1] == '{') {
      out += '{';
      i = brace + 2;
      continue;
    }
    size_t close = format.find('}', brace + 1);
    if (close == std::string_view::npos) Fail("unmatched '{' in format");
    std::string_view field = format.substr(brace + 1, close - brace - 1);
    i = close + 1;
    // "{0!r:x}" splits into name "0", conv "r" and spec "x"; without a '!' the conversion stays
    // "s".
    std::string_view name = field, conv = "s", spec;  // {name!conv:spec}
    size_t bang = field.find('!');
    if (bang == std::string_view::npos) {
      size_t colon = field.find(':');
      if (colon != std::string_view::npos) {
        name = field.substr(0, colon);
        spec = field.substr(colon + 1);
      }
    } else {
      name = field.substr(0, bang);
      std::string_view rest = field.substr(bang + 1);
      size_t colon = rest.find(':');
      if (colon == std::string_view::npos) {
        conv = rest;
      } else {
        conv = rest.substr(0, colon);
        spec = rest.substr(colon + 1);
      }
    }
    Value arg;
    bool decimal = !name.empty();
    for (char c : name)
      if (c < '0' || c > '9') decimal = false;
    if (name.empty()) {
      if (manual) Fail("cannot switch from manual field numbers to automatic field numbering");
      automatic = true;
      if (index >= a.npos) Fail("tuple index out of range");
      arg = a.pos[index++];
    } else if (decimal) {
      if (automatic) Fail("cannot switch from automatic field numbering to manual field numbers");
      manual = true;
      size_t num = 0;
      bool big = false;
      for (char c : name) {
        // Tested before multiplying: (SIZE_MAX - 9) / 10 is the largest value that can take
        // another digit without wrapping. big stays set, so a wrapped num is never used as an
        // index.
        if (num > (SIZE_MAX - 9) / 10) big = true;
        num = num * 10 + static_cast<size_t>(c - '0');
      }
      if (big || num >= a.npos) Fail("tuple index out of range");
      arg = a.pos[num];
    } else {
      bool found = false;
      for (size_t k = 0; k < a.nkw; ++k) {
        if (StrView(a.kw[k].name) == name) {
          arg = a.kw[k].value;
          found = true;
          break;
        }
      }
      // The syntax checks run only after the lookup fails, so a keyword whose name contains such a
      // character would still be found.
      if (!found) {
        if (name.find('.') != std::string_view::npos)
          Failf("attribute syntax x.y is not supported in replacement fields: {}", name);
        if (name.find('[') != std::string_view::npos)
          Failf("element syntax a[i] is not supported in replacement fields: {}", name);
        if (name.find('{') != std::string_view::npos) Fail("nested replacement fields not supported");
        Failf("keyword {} not found", name);
      }
    }
    // Reached after the argument lookup, so a missing argument is reported before a specifier.
    // "{:}" has an empty spec and is accepted.
    if (!spec.empty()) {
      Failf(
          "format specifiers are not supported in replacement fields: {} (Starlark's format has no width, "
          "padding or precision; pad by hand)",
          spec);
    }
    if (conv == "s") {
      WriteStr(out, arg);
    } else if (conv == "r") {
      WriteValue(out, arg);
    } else {
      Failf("unknown conversion {}", QuoteString(conv));
    }
    CheckStringLen(out.size());
  }
  return NewString(out);
}

}  // namespace starlark
