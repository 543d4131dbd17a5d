#include "util/format.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

TEST(SprintfTest, Placeholders) {
  EXPECT_EQ(Sprintf("%s:%d: FUNC: invalid syntax", "a.tvx", 12), "a.tvx:12: FUNC: invalid syntax");
  EXPECT_EQ(Sprintf("\tlda #$%02x", 10), "\tlda #$0a");
  EXPECT_EQ(Sprintf("$%04x", 0xC000), "$c000");
  EXPECT_EQ(Sprintf("$%04X", 0xC000), "$C000");
  EXPECT_EQ(Sprintf("%*d", 5, 42), "   42");
  EXPECT_EQ(Sprintf("variable %q not found", "a\"b"), "variable \"a\\\"b\" not found");
  EXPECT_EQ(Sprintf("%v and %v", 3, true), "3 and true");
  EXPECT_EQ(Sprintf("100%%"), "100%");
  EXPECT_EQ(Sprintf("%-6s|", "ab"), "ab    |");
  EXPECT_EQ(Sprintf("%d", uint16_t{65535}), "65535");
  EXPECT_EQ(Sprintf("%d %d", 1), "1 %!d(MISSING)");
}

// The shortcuts for generated operands must write what the formats write.
TEST(HexTest, SameAsTheFormats) {
  for (unsigned v : {0u, 9u, 10u, 0x7fu, 0xffu, 0x100u, 0xabcu, 0xc000u, 0xffffu, 0x12345u}) {
    EXPECT_EQ(HexByte(v), Sprintf("$%02x", v)) << v;
    EXPECT_EQ(HexWord(v), Sprintf("$%04x", v)) << v;
  }
}

}  // namespace
}  // namespace tvx
