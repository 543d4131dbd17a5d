/*
 * Pins down the exact text printed for doubles and the exact doubles read from text, mostly
 * through tables of cases run in a loop. Parsed numbers are compared with plain equality, not a
 * tolerance, so an error in the last bit fails. The rejecting tests separate malformed text from
 * numbers that are merely too large, and the last test joins both directions by printing values
 * and parsing them again.
 */
#include "starlark/numfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace starlark {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The table sits on both sides of each switch of form: 999999.0 is positional and 1e6 is not,
// 0.0001 is positional and 0.00001 is not. The zeros and NaNs of both signs show that a minus is
// kept for zero and dropped for NaN.
TEST(FormatFloatStrTest, ShortestDigitsWithPointOrExponent) {
  struct Case {
    double d;
    const char* want;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-1.0, "-1.0"},
      {123.0, "123.0"},
      {1.11, "1.11"},
      {0.1, "0.1"},
      {100.0 / 7.0, "14.285714285714286"},
      {1e5, "100000.0"},
      {123456.7, "123456.7"},
      {999999.0, "999999.0"},
      {1e6, "1e+06"},
      {1234567.0, "1.234567e+06"},
      {5.60012e+07, "5.60012e+07"},
      {9007199254740992.0, "9.007199254740992e+15"},
      {1e20, "1e+20"},
      {1.23e45, "1.23e+45"},
      {1e300, "1e+300"},
      {-1e300, "-1e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1e-05"},
      {1e-7, "1e-07"},
      {-1.23e-45, "-1.23e-45"},
      {1.23e-45 - (1.23 / 1e45), "-1.5557538194652854e-61"},
      {5e-324, "5e-324"},
      {kInf, "+inf"},
      {-kInf, "-inf"},
      {kNaN, "nan"},
      {-kNaN, "nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloatStr(c.d), c.want) << c.want;
  }
}

// Rounding follows the stored binary value, not the decimal in the source. 5e-7 is stored slightly
// below the halfway point and prints as "0.000000", and 1.23e45 under 'f' shows every digit of the
// integer the double really holds.
TEST(FormatFloatConvTest, FixedPrecisionConversions) {
  struct Case {
    double d;
    char conv;
    const char* want;
  };
  const Case cases[] = {
      {0.0, 'e', "0.000000e+00"},
      {123.0, 'e', "1.230000e+02"},
      {1.23e45, 'e', "1.230000e+45"},
      {-1.23e-45, 'e', "-1.230000e-45"},
      {-0.0, 'e', "-0.000000e+00"},
      {1e100, 'e', "1.000000e+100"},
      {5e-324, 'e', "4.940656e-324"},
      {1.0000005, 'e', "1.000001e+00"},  // the double lies just above the halfway point
      {9.9999995e5, 'e', "9.999999e+05"},  // ... and this one just below
      {1.23e45, 'E', "1.230000E+45"},
      {0.0, 'f', "0.000000"},
      {123.0, 'f', "123.000000"},
      {1.23e45, 'f', "1229999999999999973814869011019624571608236032.000000"},
      {-1.23e-45, 'f', "-0.000000"},
      {-0.0, 'f', "-0.000000"},
      {0.0000015, 'f', "0.000002"},
      {5e-7, 'f', "0.000000"},
      {2.5, 'F', "2.500000"},
      {0.0, 'g', "0.0"},
      {123.0, 'g', "123.0"},
      {1.110, 'g', "1.11"},
      {1e5, 'g', "100000.0"},
      {1e6, 'g', "1e+06"},
      {1.23e45, 'g', "1.23e+45"},
      {-1.23e-45, 'g', "-1.23e-45"},
      {-0.0, 'g', "-0.0"},
      {1e6, 'G', "1E+06"},
      {-1.23e-45, 'G', "-1.23E-45"},
      {0.5, 'G', "0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloatConv(c.d, c.conv), c.want) << "%" << c.conv << " " << c.want;
  }
  // Non-finite values ignore both precision and letter case, so even 'E' and 'G' give lower-case
  // text.
  for (char conv : {'e', 'E', 'f', 'F', 'g', 'G'}) {
    EXPECT_EQ(FormatFloatConv(kNaN, conv), "nan") << conv;
    EXPECT_EQ(FormatFloatConv(kInf, conv), "+inf") << conv;
    EXPECT_EQ(FormatFloatConv(-kInf, conv), "-inf") << conv;
  }
  // The widest fixed form: all 309 integer digits of the largest double.
  std::string widest = FormatFloatConv(-1.7976931348623157e308, 'f');
  // One sign, 309 integer digits and the seven characters of ".000000" make 317, which fits the
  // 512-byte buffer in FormatFixedPrecision.
  EXPECT_EQ(widest.size(), 1u + 309u + 7u);
  EXPECT_EQ(widest.substr(0, 12), "-17976931348");
  EXPECT_EQ(widest.substr(widest.size() - 7), ".000000");
}

// Several rows aim at one branch each. "1e-400" has order -399 and becomes zero without a library
// conversion, the long exponent after "0e" runs into the saturation, and "4.9999999999999999" must
// round up to 5.0 while the same text with one 9 fewer must not.
TEST(ParseFloatTextTest, AcceptsDecimalForms) {
  struct Case {
    const char* text;
    double want;
  };
  const Case cases[] = {
      {"0", 0.0},
      {"1.1", 1.1},
      {"-1.1", -1.1},
      {"+1.1", 1.1},
      {"1.", 1.0},
      {".5", 0.5},
      {"0.", 0.0},
      {".0", 0.0},
      {"00012", 12.0},
      {"1e10", 1e10},
      {"1E10", 1e10},
      {"1e+10", 1e10},
      {"1.234e-10", 1.234e-10},
      {"4.9999999999999999", 5.0},
      {"4.999999999999999", 4.999999999999999},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"2.4703282292062328e-324", 5e-324},  // just above half the smallest subnormal
      {"1e-400", 0.0},
      {"0e999999999999999999999", 0.0},
      {"1229999999999999973814869011019624571608236031", 1.23e45},
  };
  for (const Case& c : cases) {
    FloatParse p = ParseFloatText(c.text);
    EXPECT_EQ(p.status, FloatParseStatus::Ok) << c.text;
    EXPECT_EQ(p.value, c.want) << c.text;
    EXPECT_EQ(ParseFloatLiteral(c.text), c.want) << c.text;
  }
  // Equality cannot tell -0.0 from 0.0, so the sign bit is checked separately. "-0.0" leaves
  // through the all-zeros return and "-1e-400" through the magnitude check, and both must apply
  // the sign.
  EXPECT_TRUE(std::signbit(ParseFloatText("-0.0").value));
  EXPECT_TRUE(std::signbit(ParseFloatText("-1e-400").value));
  EXPECT_FALSE(std::signbit(ParseFloatText("+0").value));
}

TEST(ParseFloatTextTest, LongDigitRunsRoundCorrectly) {
  // 350 zeros after the point, then the exponent moves the 1 to 1e-21.
  std::string leadingZeros = "0." + std::string(350, '0') + "1e330";
  // The fraction has 351 digits, so the exponent becomes 330 - 351 = -21 with the single digit "1"
  // left.
  EXPECT_EQ(ParseFloatLiteral(leadingZeros), 1e-21);
  std::string trailingZeros = "1" + std::string(400, '0') + ".000e-400";
  // 403 trailing zeros are dropped and three fraction digits subtracted: -400 + 403 - 3 = 0,
  // leaving "1e0".
  EXPECT_EQ(ParseFloatLiteral(trailingZeros), 1.0);
  // 1.5 * 2^-1074 spelled out exactly: a tie that rounds to the even 2 * 2^-1074.
  std::string digits = "0." + std::string(323, '0') +
                       "741098468761869816264853189302332058547589703921487146638378523751013260905313127797949754"
                       "542453988569694847043168576596389985065533909694598162194016172817189451069785467106791768"
                       "725751773473155533077954085498096084575009581113730347476580968710095909754422710047573078"
                       "097111189357848386756539987835030152280559340465937397917907387238682993958184816601691220"
                       "194564999312897984113620624844986787135721803522090170239032857917325202205289740208029068"
                       "540216066123755499834026713000358124864790413857434018755209015901725925471462961751341597"
                       "749387185747378709616456389087181198412716730560170454930047052695901657637768849082679869"
                       "725733665217655679410725087643375608460039849049721491174630855395563541886415131684784363"
                       "13080237596295773983001708984375";
  // Every digit has to take part in the rounding. Cutting the run short would put the value just
  // below the tie and yield 5e-324 instead.
  EXPECT_EQ(ParseFloatLiteral(digits), 2 * 5e-324);
}

TEST(ParseFloatTextTest, InfinityAndNaNInAnyCase) {
  const char* positive[] = {"inf", "+Inf", "+INF", "Infinity", "+InFiniTy"};
  for (const char* text : positive) EXPECT_EQ(ParseFloatLiteral(text), kInf) << text;
  const char* negative[] = {"-inf", "-Inf", "-iNFiniTy"};
  for (const char* text : negative) EXPECT_EQ(ParseFloatLiteral(text), -kInf) << text;
  const char* nans[] = {"nan", "NaN", "+NAN", "-nan"};
  for (const char* text : nans) {
    auto v = ParseFloatLiteral(text);
    // This must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(v.has_value()) << text;
    EXPECT_TRUE(std::isnan(*v)) << text;
  }
}

// The rows fail at different points: "." has no digit, "1e+" has no exponent digit, "1.1abc" has
// text left over, and "infinit" is neither a whole word nor a number.
TEST(ParseFloatTextTest, RejectsMalformedText) {
  const char* cases[] = {"",    "+",    "-",      ".",     "e5",  "1e",       "1e+",
                         "1.e", "1.1abc", "1e100.0", "1.2.3", "one point two", "0x1p3",
                         "1_000", " 1",  "1 ",     "--1",   "+-1", "infinit",  "nana",
                         "in f", "1,5",  "inf.0",  "+.e1"};
  for (const char* text : cases) {
    EXPECT_EQ(ParseFloatText(text).status, FloatParseStatus::Invalid) << "'" << text << "'";
    EXPECT_FALSE(ParseFloatLiteral(text).has_value()) << "'" << text << "'";
  }
}

// "1e1000" is caught by its order of 1001. "-1e309" and "1.7976931348623159e308" have orders 310
// and 309, pass that check, and are only found too large by the library conversion.
TEST(ParseFloatTextTest, ReportsValuesBeyondDoubleRange) {
  const std::string cases[] = {"1e1000", "-1e309", "1.7976931348623159e308",
                               "1e99999999999999999999", "1" + std::string(400, '0'),
                               "-" + std::string(320, '9')};
  for (const std::string& text : cases) {
    EXPECT_EQ(ParseFloatText(text).status, FloatParseStatus::TooLarge) << text;
    EXPECT_FALSE(ParseFloatLiteral(text).has_value()) << text;
  }
}

// The shortest digits still identify one double, so the result must be equal and not just close.
// The values include subnormals and the largest finite double.
TEST(FormatFloatStrTest, PrintedFormReadsBack) {
  const double values[] = {0.1, 1.0 / 3, 2.0 / 3e300, 1e-310, 123456789.123, 6.02214076e23,
                           -4.9406564584124654e-324, 1.7976931348623157e308};
  for (double d : values) {
    auto back = ParseFloatLiteral(FormatFloatStr(d));
    ASSERT_TRUE(back.has_value()) << FormatFloatStr(d);
    EXPECT_EQ(*back, d) << FormatFloatStr(d);
  }
}

}  // namespace
}  // namespace starlark
