/*
 * Turns doubles into text and text into doubles, with no state kept between calls. Printing takes
 * its digits from std::to_chars: the shortest form is taken apart and laid out again by decimal
 * exponent, while the six-digit forms are used nearly as they come. Parsing goes the other way: it
 * checks the syntax by hand, reduces the number to bare digits and a decimal exponent, settles
 * hopelessly large or small magnitudes, and leaves the rounding to std::from_chars.
 */
#include "starlark/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace starlark {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so `lowerWord` must already be lower case or its letters can never match.
bool EqualsFolded(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (size_t i = 0; i < text.size(); i++) {
    if (Lower(text[i]) != lowerWord[i]) return false;
  }
  return true;
}

std::string NonFinite(double d) {
  // NaN has to be tested first: it compares false with 0 and would otherwise print as "-inf".
  if (std::isnan(d)) return "nan";
  return d > 0 ? "+inf" : "-inf";
}

// Shortest round-trip form, switching to exponent form outside 1e-4 <= |d| < 1e6.
std::string FormatShortest(double d, bool upper) {
  if (!std::isfinite(d)) return NonFinite(d);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // [-]d[.ddd]e(+|-)dd
  std::string out;
  // The sign comes off before the digits are collected. Negative zero arrives as "-0e+00" and so
  // keeps its minus.
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = 0;
  // std::from_chars accepts a leading '-' but not a '+', so a '+' is skipped along with the 'e'.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  const int nd = static_cast<int>(digits.size());

  if (exp < -4 || exp >= 6) {
    out.push_back(digits[0]);
    if (nd > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back(upper ? 'E' : 'e');
    out.push_back(exp < 0 ? '-' : '+');
    int a = exp < 0 ? -exp : exp;
    if (a < 10) out.push_back('0');
    out += std::to_string(a);
    return out;
  }
  if (exp >= 0) {
    const int intDigits = exp + 1;
    // 100000.0 has digits "1" and exponent 5, so intDigits is 6 and five zeros are appended before
    // ".0".
    if (nd <= intDigits) {
      out += digits;
      out.append(static_cast<size_t>(intDigits - nd), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<size_t>(intDigits));
      out.push_back('.');
      out.append(digits, static_cast<size_t>(intDigits));
    }
    return out;
  }
  out += "0.";
  // For 0.00012345 the exponent is -4, which puts three zeros between the point and "12345".
  out.append(static_cast<size_t>(-exp - 1), '0');
  out += digits;
  return out;
}

std::string FormatFixedPrecision(double d, std::chars_format fmt, bool upper) {
  if (!std::isfinite(d)) return NonFinite(d);
  char buf[512];  // enough for the 309 integer digits of the largest double
  auto res = std::to_chars(buf, buf + sizeof buf, d, fmt, 6);
  std::string out(buf, res.ptr);
  if (upper) {
    for (char& c : out) {
      if (c == 'e') c = 'E';
    }
  }
  return out;
}

}  // namespace

std::string FormatFloatStr(double d) { return FormatShortest(d, false); }

std::string FormatFloatConv(double d, char conv) {
  switch (conv) {
    case 'e':
    case 'E':
      return FormatFixedPrecision(d, std::chars_format::scientific, conv == 'E');
    case 'f':
    case 'F':
      return FormatFixedPrecision(d, std::chars_format::fixed, false);
    case 'G':
      return FormatShortest(d, true);
    default:
      return FormatShortest(d, false);
  }
}

FloatParse ParseFloatText(std::string_view text) {
  // The status starts as Invalid, so each bare return below rejects the text.
  FloatParse result;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (EqualsFolded(text, "inf") || EqualsFolded(text, "infinity")) {
    result.status = FloatParseStatus::Ok;
    result.value = sign * std::numeric_limits<double>::infinity();
    return result;
  }
  if (EqualsFolded(text, "nan")) {
    result.status = FloatParseStatus::Ok;
    result.value = std::numeric_limits<double>::quiet_NaN();
    return result;
  }

  // Mantissa: digits [ '.' digits ], at least one digit in all.
  std::string digits;
  int64_t fracLen = 0;
  size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) digits.push_back(text[i++]);
  if (i < text.size() && text[i] == '.') {
    i++;
    while (i < text.size() && IsDigit(text[i])) {
      digits.push_back(text[i++]);
      fracLen++;
    }
  }
  if (digits.empty()) return result;
  // Exponent: ('e'|'E') ['+'|'-'] digits, saturated far beyond any double.
  int64_t exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    if (i >= text.size() || !IsDigit(text[i])) return result;
    while (i < text.size() && IsDigit(text[i])) {
      // Further digits are consumed but no longer counted once exp reaches 1000000000, so it stays
      // below 10^10 and cannot overflow.
      if (exp < 1000000000) exp = exp * 10 + (text[i] - '0');
      i++;
    }
    if (expNegative) exp = -exp;
  }
  if (i != text.size()) return result;

  // Normalise to "<digits>e<exp>" with no leading or trailing zeros: the
  // library conversion misrounds some inputs with long runs of leading
  // fraction zeros, and the magnitude check below needs the true order.
  result.status = FloatParseStatus::Ok;
  size_t first = digits.find_first_not_of('0');
  // Zero is settled before the exponent is looked at, so "0e999" is zero and not too large.
  if (first == std::string::npos) {
    result.value = sign * 0.0;
    return result;
  }
  size_t last = digits.find_last_not_of('0');
  // Each dropped trailing zero raises the exponent and each fraction digit lowers it. "1200.50"
  // gives digits "120050", one trailing zero and fracLen 2, hence 12005e-1.
  exp += static_cast<int64_t>(digits.size() - 1 - last) - fracLen;
  digits = digits.substr(first, last - first + 1);
  // The value lies in [10^(order-1), 10^order).
  const int64_t order = static_cast<int64_t>(digits.size()) + exp;
  // The largest double has order 309, so anything above 310 must overflow. Closer cases are left
  // to std::from_chars.
  if (order > 310) {
    result.status = FloatParseStatus::TooLarge;
    return result;
  }
  if (order < -330) {
    result.value = sign * 0.0;
    return result;
  }
  digits += 'e';
  digits += std::to_string(exp);
  double value = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The same error code covers overflow and underflow; the sign of `order` tells them apart.
  if (res.ec == std::errc::result_out_of_range) {
    if (order > 0) {
      result.status = FloatParseStatus::TooLarge;
      return result;
    }
    value = 0;  // below the smallest subnormal
  } else if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) {
    result.status = FloatParseStatus::Invalid;
    return result;
  }
  result.value = sign * value;
  return result;
}

std::optional<double> ParseFloatLiteral(std::string_view text) {
  FloatParse p = ParseFloatText(text);
  if (p.status != FloatParseStatus::Ok) return std::nullopt;
  return p.value;
}

}  // namespace starlark
