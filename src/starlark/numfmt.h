// Text forms of script floats: str()/repr(), the float conversions of the
// `%` operator, and parsing of float literals and float("...") arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace starlark {

// str(float): the shortest digits that read back as `d`, in exponent form
// ("1e+20", "1.23e-45") when the decimal exponent is below -4 or at least 6
// and positional otherwise, with ".0" added when neither a point nor an
// exponent shows ("1.0", "100000.0"). Non-finite values: "+inf", "-inf",
// "nan".
std::string FormatFloatStr(double d);

// One float conversion of the `%` operator: 'e'/'E' and 'f'/'F' with six
// digits after the point ("1.230000e+45", "123.000000"), 'g'/'G' as
// FormatFloatStr. Upper-case conversions write 'E' for the exponent;
// non-finite values print as in FormatFloatStr for every conversion. Any
// other `conv` is treated as 'g'.
std::string FormatFloatConv(double d, char conv);

enum class FloatParseStatus { Ok, Invalid, TooLarge };

struct FloatParse {
  FloatParseStatus status = FloatParseStatus::Invalid;
  double value = 0;  // set when status is kOk
};

// Parses the text of a float literal or a float("...") argument: an optional
// sign, then either decimal digits with an optional point and exponent
// ("1", "1.", ".5", "1e10", "1.5E-3"), or "inf", "infinity" or "nan" in any
// letter case. No blanks, underscores or hex forms. Values below the
// smallest subnormal become zero; values beyond the double range are
// kTooLarge.
FloatParse ParseFloatText(std::string_view text);

// ParseFloatText's value, or nullopt when the text is invalid or too large.
std::optional<double> ParseFloatLiteral(std::string_view text);

}  // namespace starlark
