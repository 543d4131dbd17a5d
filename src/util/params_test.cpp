#include "util/params.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

TEST(EvaluateExpressionTest, ValuesAndErrors) {
  struct Case {
    const char* expr;
    int64_t want;
    const char* err;  // nullptr when the expression is valid
    int column = 0;   // of an error: where in expr it points (the term, or the operator lacking one)
  } cases[] = {
      {"$10+%101*2", 42, nullptr},
      {"10/3", 3, nullptr},
      {"2+3*4", 20, nullptr},
      {"5^3", 6, nullptr},
      {"$F0&$3C|1", 49, nullptr},
      {" 7 - 9 ", -2, nullptr},
      {"7/0", 0, "division by zero", 3},
      {"-1", 0, "mismatched operators and terms", 1},
      {"1+", 0, "mismatched operators and terms", 2},
      {"1++2", 0, "mismatched operators and terms", 3},
      {"1+2-", 0, "mismatched operators and terms", 4},
      {"+", 0, "no terms in expression", 1},
      {"1+ +2", 0, "term \"\": empty term", 4},
      {"$", 0, "term \"$\": invalid hex number: parsing \"\": invalid syntax", 1},
      {"2 + %102", 0, "term \"%102\": invalid binary number: parsing \"102\": invalid syntax", 5},
      {"", 0, "empty expression"},
      {"0x10", 0, "term \"0x10\": invalid decimal number: parsing \"0x10\": invalid syntax", 1},
      {"99999999999999999999", 0,
       "term \"99999999999999999999\": invalid decimal number: parsing \"99999999999999999999\": value out of range", 1},
      {"LIMIT+1", 11, nullptr},
      {"nope", 0, "term \"nope\": constant \"nope\" not found", 1},
      {" LIMIT + nope", 0, "term \"nope\": constant \"nope\" not found", 10},
  };
  ConstLookup lookup = [](const std::string& n) -> std::optional<int64_t> {
    if (n == "LIMIT") return 10;
    return std::nullopt;
  };
  for (const auto& c : cases) {
    auto r = EvaluateExpression(c.expr, lookup);
    if (c.err) {
      ASSERT_FALSE(r.ok()) << c.expr;
      EXPECT_EQ(r.error().message, c.err) << c.expr;
      // The column counts from the start of the text given, which it names.
      EXPECT_EQ(r.error().column, c.column) << c.expr;
      EXPECT_EQ(r.error().columnIn, c.column > 0 ? c.expr : "") << c.expr;
    } else {
      ASSERT_TRUE(r.ok()) << c.expr << ": " << r.error().message;
      EXPECT_EQ(*r, c.want) << c.expr;
    }
  }
  auto noLookup = EvaluateExpression("X", nullptr);
  ASSERT_FALSE(noLookup.ok());
  EXPECT_EQ(noLookup.error().message, "term \"X\": constant \"X\" not supported (no lookup function)");
}

TEST(ParseParamsTest, SplitsAtBlanksOutsideQuotes) {
  auto p = ParseParams("  x = a + b\t");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, (std::vector<std::string>{"x", "=", "a", "+", "b"}));
  auto q = ParseParams("WORD s = a\"b c\"d");
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(*q, (std::vector<std::string>{"WORD", "s", "=", "a\"b c\"d"}));
  auto blank = ParseParams("   ");
  ASSERT_TRUE(blank.ok());
  EXPECT_TRUE(blank->empty());
  auto bad = ParseParams("x = \"abc");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "unterminated string");
}

TEST(ValidateIdentifierTest, Rule) {
  EXPECT_TRUE(ValidateIdentifier("_x1"));
  EXPECT_TRUE(ValidateIdentifier("Abc"));
  EXPECT_FALSE(ValidateIdentifier("1x"));
  EXPECT_FALSE(ValidateIdentifier("x-y"));
  EXPECT_FALSE(ValidateIdentifier(""));
}

}  // namespace
}  // namespace tvx
