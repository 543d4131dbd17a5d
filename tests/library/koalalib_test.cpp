// koalalib run in the simulator with a generated 10001-byte picture: the
// three parts land at $E000, $C000 and colour RAM, the background colour
// and the VIC-II and CIA-2 registers are set, the other register bits stay,
// and the parameter comes back pointing at the background-colour byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/run_tvx.h"
#include "sim/picture.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

// Byte i of the picture: differs between neighbours and between the parts.
uint8_t PictureByte(unsigned i) { return static_cast<uint8_t>(i * 7 + i / 251); }

TEST(KoalaLib, ShowsAGeneratedPicture) {
  constexpr uint16_t kPicture = 0x4000;  // $4000-$6710
  TvxRunOptions options;
  options.appendRts = false;
  auto r = RunTvx(Sprintf("#INCLUDE <c64start.tvx>\n"
                          "#INCLUDE <koalalib.tvx>\n"
                          "WORD pic = $%04x\n"
                          "POKE $D011 WITH $1b\n"  // the registers as the KERNAL leaves them
                          "POKE $D016 WITH $c8\n"
                          "POKE $D018 WITH $15\n"
                          "POKE $DD00 WITH $97\n"
                          "POKE $D022 WITH 0\n"  // so that a byte too many shows
                          "lib_koala_show(pic)\n"
                          "ASM\n"
                          "\trts\n"
                          "* = $%04x\n"
                          "\t!for i, 0, 10000 { !8 (i * 7 + i / 251) & 255 }\n"
                          "ENDASM\n",
                          kPicture, kPicture),
                  options);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.compilerStderr, "");
  struct Part {
    const char* name;
    unsigned offset, size;
    uint16_t dest;
  };
  for (const Part& p : {Part{"bitmap", 0, 8000, 0xe000}, Part{"video RAM", 8000, 1000, 0xc000},
                        Part{"colour RAM", 9000, 1000, 0xd800}, Part{"background colour", 10000, 1, 0xd021}}) {
    std::vector<uint8_t> want;
    for (unsigned i = 0; i < p.size; ++i) want.push_back(PictureByte(p.offset + i));
    EXPECT_EQ(r.PeekBytes(p.dest, p.size), want) << p.name;
    EXPECT_EQ(r.Peek(static_cast<uint16_t>(p.dest + p.size)), 0) << p.name << ": one byte too many";
  }
  EXPECT_EQ(r.Peek(0xd011), 0x3b) << "bitmap mode on, screen shown";
  EXPECT_EQ(r.Peek(0xd016), 0xd8) << "multicolour on";
  EXPECT_EQ(r.Peek(0xd018), 0x0d) << "screen at $C000, bitmap at $E000";
  EXPECT_EQ(r.Peek(0xdd00), 0x94) << "VIC-II bank $C000-$FFFF";
  EXPECT_EQ(r.PeekWordSymbol("pic"), kPicture + 10000) << "address of the background-colour byte";
}

// The picture the VIC-II shows after lib_koala_show, pixel for pixel, against
// the multicolour bitmap rules applied to the picture's own bytes.
TEST(KoalaLib, ShowsThePictureOnScreen) {
  constexpr uint16_t kPicture = 0x4000;
  TvxRunOptions options;
  options.appendRts = false;
  auto r = RunTvx(Sprintf("#INCLUDE <c64start.tvx>\n"
                          "#INCLUDE <koalalib.tvx>\n"
                          "WORD pic = $%04x\n"
                          "lib_koala_show(pic)\n"
                          "ASM\n"
                          "\trts\n"
                          "* = $%04x\n"
                          "\t!for i, 0, 10000 { !8 (i * 7 + i / 251) & 255 }\n"
                          "ENDASM\n",
                          kPicture, kPicture),
                  options);
  ASSERT_TRUE(r.ok()) << r;
  sim::Picture p = sim::RenderPicture(*r.memory);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      unsigned cell = static_cast<unsigned>((y / 8) * 40 + x / 8);
      uint8_t bits = PictureByte(cell * 8 + static_cast<unsigned>(y % 8));
      int pair = (bits >> (6 - (x % 8 & 6))) & 3;
      uint8_t screen = PictureByte(8000 + cell);
      uint8_t colors[4] = {static_cast<uint8_t>(PictureByte(10000) & 15), static_cast<uint8_t>(screen >> 4),
                           static_cast<uint8_t>(screen & 15), static_cast<uint8_t>(PictureByte(9000 + cell) & 15)};
      if (p.At(x + sim::kWindowLeft, y + sim::kWindowTop) != colors[pair] && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p.At(x + sim::kWindowLeft, y + sim::kWindowTop))
                      << ", want " << int(colors[pair]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(p.At(0, 0), 14) << "the border stays light blue";
}

TEST(KoalaLib, BlanksTheScreenWhileCopying) {
  // A "picture" at $D000: its bitmap copy takes $D011 as it is during the
  // copy to $E011.
  auto r = RunTvx("#INCLUDE <c64start.tvx>\n"
                  "#INCLUDE <koalalib.tvx>\n"
                  "WORD pic = $D000\n"
                  "POKE $D011 WITH $1b\n"
                  "lib_koala_show(pic)\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.Peek(0xe011), 0x0b) << "$D011 as copied: the screen was off";
  EXPECT_EQ(r.Peek(0xd011) & 0x10, 0x10) << "and is on again";
}

}  // namespace
}  // namespace tvx::harness
