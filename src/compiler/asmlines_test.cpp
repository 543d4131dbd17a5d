#include "compiler/asmlines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tvx {
namespace {

// Lines made of pieces keep their order and text across the buffer's
// growths; a copy is independent of its source; a moved-from object is
// empty and can be filled again; lines put in front and appended keep
// every line's bounds.
TEST(AsmLinesTest, LinesSurviveGrowthCopiesMovesAndSplices) {
  AsmLines a;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    std::string n = std::to_string(i);
    if (i % 3 == 0) {
      a.Add("\tlda ", n);
      expected += "\tlda " + n + "\n";
    } else if (i % 3 == 1) {
      a.Add("\tsta ", n, "+1");
      expected += "\tsta " + n + "+1\n";
    } else {
      a.Add(n);
      expected += n + "\n";
    }
  }
  ASSERT_EQ(a.Size(), 5000u);
  EXPECT_EQ(a.Text(), expected);
  EXPECT_EQ(a[0], "\tlda 0");
  EXPECT_EQ(a[4999], "\tsta 4999+1");

  AsmLines copy = a;
  copy.Add("x");
  EXPECT_EQ(a.Size(), 5000u);
  EXPECT_EQ(copy[5000], "x");

  AsmLines moved = std::move(copy);
  EXPECT_EQ(moved.Size(), 5001u);
  EXPECT_TRUE(copy.Empty());  // NOLINT(bugprone-use-after-move): moved-from is documented empty
  EXPECT_EQ(copy.Text(), "");
  copy.Add("again");
  EXPECT_EQ(copy.Text(), "again\n");

  AsmLines head;
  head.Add("; head");
  head.Add("");
  AsmLines body;
  body.Add("b1");
  body.AddFront(head);
  body.Add(copy);
  EXPECT_EQ(body.Text(), "; head\n\nb1\nagain\n");
  ASSERT_EQ(body.Size(), 4u);
  EXPECT_EQ(body[1], "");
  EXPECT_EQ(body[2], "b1");
  EXPECT_EQ(body[3], "again");
  EXPECT_EQ(body.ToVector(), (std::vector<std::string>{"; head", "", "b1", "again"}));
}

}  // namespace
}  // namespace tvx
