#include "util/quote.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

TEST(QuoteTest, EscapesLikeGo) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"x", "\"x\""},
      {"a\"b", "\"a\\\"b\""},
      {"\t", "\"\\t\""},
      {"back\\slash", "\"back\\\\slash\""},
      {std::string("\xd0"), "\"\\xd0\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"\a\b\f\n\r\v", "\"\\a\\b\\f\\n\\r\\v\""},
      {"\xc2\x85", "\"\\u0085\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace tvx
