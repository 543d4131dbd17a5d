#include "util/result.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

Result<int> Parse(bool good) {
  if (good) return 7;
  return Errorf("parsing %q: invalid syntax", "G1");
}

TEST(ResultTest, WrapKeepsKindAndMessage) {
  Error halt = MakeError("halted", ErrorKind::Halt);
  Error once = Wrapf(halt, "preprocessing failed: %w");
  Error twice = Wrapf(once, "include failed at %s:%d: %w", "a.tvx", 3);
  EXPECT_EQ(twice.message, "include failed at a.tvx:3: preprocessing failed: halted");
  EXPECT_TRUE(twice.Is(ErrorKind::Halt));
  EXPECT_FALSE(Wrapf(Errorf("x"), "y: %w").Is(ErrorKind::Halt));
}

TEST(ResultTest, ValueOrError) {
  auto good = Parse(true);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  auto bad = Parse(false);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "parsing \"G1\": invalid syntax");
}

}  // namespace
}  // namespace tvx
