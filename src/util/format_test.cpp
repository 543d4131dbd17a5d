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

}  // namespace
}  // namespace tvx
