// c64scr run in the simulator: blank clears and show sets bit 4 of $D011,
// whatever the other bits hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_tvx.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

TEST(C64ScrLib, BlankAndShowChangeOnlyBit4OfD011) {
  struct Case {
    unsigned before;
    const char* call;
    unsigned after;
  };
  const std::vector<Case> cases = {
      {0x1b, "lib_c64scr_blank", 0x0b}, {0x0b, "lib_c64scr_blank", 0x0b}, {0xff, "lib_c64scr_blank", 0xef},
      {0x0b, "lib_c64scr_show", 0x1b},  {0x1b, "lib_c64scr_show", 0x1b},  {0x00, "lib_c64scr_show", 0x10},
  };
  // Each case leaves $D011 in a byte of its own at $C000.
  std::string src = "#INCLUDE <c64start.tvx>\n#INCLUDE <c64scr.tvx>\nBYTE d011 @ $D011\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    src += Sprintf("POKE $D011 WITH %d\n%s\nPOKE %d WITH d011\n", cases[i].before, cases[i].call, 0xc000 + i);
  }
  auto r = RunTvx(src);
  ASSERT_TRUE(r.ok()) << r;
  // Bit 7 of $D011 reads as bit 8 of the raster counter, not as written.
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(r.Peek(static_cast<uint16_t>(0xc000 + i)) & 0x7f, cases[i].after & 0x7f)
        << cases[i].call << Sprintf(" with $D011 = $%02x", cases[i].before);
  }
}

}  // namespace
}  // namespace tvx::harness
