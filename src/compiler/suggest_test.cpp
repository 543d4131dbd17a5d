#include "compiler/suggest.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

TEST(SuggestTest, EditDistanceCountsSwapsAsOneAndIgnoresCase) {
  struct Case {
    const char* a;
    const char* b;
    size_t want;
  } cases[] = {
      {"WHILE", "WHILE", 0}, {"while", "WHILE", 0}, {"WHLIE", "WHILE", 1}, {"WHIL", "WHILE", 1},
      {"WHILEE", "WHILE", 1}, {"WHOLE", "WHILE", 1}, {"", "ABC", 3},      {"ENDIF", "ENDSWITCH", 5},
      {"ca", "abc", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(EditDistance(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(SuggestTest, NearestNameOffersOnlyLikelySlips) {
  const std::vector<std::string> names = {"count", "counter", "x", "border_colour", "WHILE", "WEND"};
  struct Case {
    const char* word;
    const char* want;
  } cases[] = {
      {"cont", "count"},          {"coutn", "count"},     {"COUNT", "count"},  // case alone is a slip
      {"counted", "counter"},     {"border_color", "border_colour"},
      {"WHLIE", "WHILE"},         {"y", ""},               // one letter: nothing is near
      {"count", ""},              // the name itself is no suggestion
      {"banana", ""},             {"WEN", "WEND"},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestName(c.word, names), c.want) << c.word;
}

}  // namespace
}  // namespace tvx
