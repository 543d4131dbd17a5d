#include "compiler/linesplit.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

using Words = std::vector<std::string_view>;

TEST(LineSplitTest, MarkedLineKeepsItsSplitWhenOtherLinesAreSplitBetween) {
  Line a = LineFromText("LET x = 5", "t.tvx", 1);
  Line b = LineFromText("INC y", "t.tvx", 2);
  SetCompiledLine(&a);
  EXPECT_EQ(SplitOrEmpty(a), (Words{"LET", "x", "=", "5"}));
  // A handler may look at another line while the marked one is compiled.
  EXPECT_EQ(SplitOrEmpty(b), (Words{"INC", "y"}));
  EXPECT_EQ(SplitOrEmpty(a), (Words{"LET", "x", "=", "5"}));
  // Unmarked, a line at the same address with new text is split again.
  SetCompiledLine(nullptr);
  a.text = "PRINT \"a b\"";
  EXPECT_EQ(SplitOrEmpty(a), (Words{"PRINT", "\"a b\""}));
  a.text = "PRINT \"open";
  EXPECT_TRUE(SplitOrEmpty(a).empty());
  SetCompiledLine(&a);
  EXPECT_TRUE(SplitOrEmpty(a).empty());
  SetCompiledLine(nullptr);
}

}  // namespace
}  // namespace tvx
