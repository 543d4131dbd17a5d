// The screen as a program leaves it: what CHROUT prints, the text view of
// both character sets, the raster counter, and the picture the VIC-II shows
// in each display mode, with sprites.
#include "sim/font.h"
#include "sim/picture.h"
#include "sim/runner.h"
#include "sim/screen_editor.h"
#include "sim/screen_text.h"
#include "sim/vic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvx::sim {
namespace {

Memory PoweredOn() {
  Memory mem;
  PowerOnVideo(mem);
  return mem;
}

TEST(ScreenTest, PrintedTextAppearsAsTheKernalPutsIt) {
  struct Case {
    const char* name;
    std::string petscii;
    std::string screen;
    int row, col;  // the cursor afterwards
  };
  std::string forty(40, 'X');
  std::string lines;
  for (char c = 'A'; c <= 'Z'; ++c) lines += std::string(1, c) + "\r";  // 26 lines
  std::string scrolled;
  for (char c = 'C'; c <= 'Z'; ++c) scrolled += std::string(1, c) + "\n";
  const std::vector<Case> cases = {
      {"letters", "HELLO", "HELLO\n", 0, 5},
      {"return", "A\rB", "A\nB\n", 1, 1},
      {"a full line wraps", forty + "Y", forty + "\nY\n", 1, 1},
      {"clear", "ABC\x93" "D", "D\n", 0, 1},
      {"home and overwrite", "ABC\x13Z", "ZBC\n", 0, 1},
      {"cursor moves", "A\x11\x1d" "B\x91" "C", "A  C\n  B\n", 0, 4},
      {"reverse until return", "\x12" "AB\x92" "C\x12" "D\rE", "{RVS ON}AB{RVS OFF}C{RVS ON}D{RVS OFF}\nE\n", 1, 1},
      {"reverse blank", "\x12 \x92", "{RVS ON} {RVS OFF}\n", 0, 1},
      {"delete", "ABC\x9d\x9d\x14", "BC\n", 0, 0},
      {"insert", "ABC\x9d\x9d\x94", "A BC\n", 0, 1},
      {"graphics", "\xc1\xd3", "♠♥\n", 0, 2},
      {"scrolls at the bottom", lines, scrolled, 24, 0},
  };
  for (const Case& c : cases) {
    Memory mem = PoweredOn();
    for (char ch : c.petscii) ScreenPrint(mem, static_cast<uint8_t>(ch));
    EXPECT_EQ(ScreenText(mem), c.screen) << c.name;
    EXPECT_EQ(mem[kKernalCursorRow], c.row) << c.name;
    EXPECT_EQ(mem[kKernalCursorColumn], c.col) << c.name;
  }
}

TEST(ScreenTest, ColourAndCharacterSetCodes) {
  Memory mem = PoweredOn();
  for (uint8_t ch : {uint8_t{28}, uint8_t{'A'}, uint8_t{154}, uint8_t{'B'}}) ScreenPrint(mem, ch);
  EXPECT_EQ(mem[kColorRam], 2) << "red";
  EXPECT_EQ(mem[kColorRam + 1], 14) << "light blue";
  EXPECT_EQ(ScreenText(mem), "AB\n");
  ScreenPrint(mem, 14);  // lower case
  EXPECT_EQ(mem[0xd018], 0x17);
  EXPECT_EQ(ScreenText(mem), "ab\n");
  ScreenPrint(mem, 0xc1);  // shifted A: a capital in the lower-case set
  EXPECT_EQ(ScreenText(mem), "abA\n");
  ScreenPrint(mem, 142);
  EXPECT_EQ(ScreenText(mem), "AB♠\n");
}

TEST(ScreenTest, ScreenCodesAsUnicode) {
  struct Case {
    uint8_t code;
    bool lower;
    char32_t want;
  };
  for (const Case& c : std::vector<Case>{{0x00, false, U'@'}, {0x01, false, U'A'}, {0x01, true, U'a'},
                                         {0x1c, true, U'£'}, {0x30, false, U'0'}, {0x41, false, U'♠'},
                                         {0x41, true, U'A'}, {0x5e, false, U'π'}, {0x5e, true, 0x1fb96},
                                         {0x7a, true, U'✓'}, {0x66, true, U'▒'}, {0xa0, false, U' '},
                                         {0xe0, false, U'\u00a0'}, {0x7f, false, U'▚'}}) {
    EXPECT_EQ(ScreenCodeToUnicode(c.code, c.lower), c.want) << std::hex << int(c.code) << " lower " << c.lower;
  }
}

TEST(ScreenTest, TextFollowsTheVideoMatrix) {
  Memory mem = PoweredOn();
  // Bank 1 ($4000), matrix at $4000 + 2 * $400.
  mem[kCia2PortA] = 0x96;
  mem[0xd018] = 0x25;
  mem[0x4800] = 0x08;  // H
  mem[0x4801] = 0x09;  // I
  for (uint16_t k = 2; k < 1000; ++k) mem[static_cast<uint16_t>(0x4800 + k)] = 0x20;
  EXPECT_EQ(ScreenText(mem), "HI\n");
}

// Runs code at $c000 and returns the result.
C64RunResult RunCode(std::vector<uint8_t> code, uint64_t frames = 0) {
  return RunC64(Prg{0xc000, std::move(code)}, C64RunOptions{.input = "", .maxCycles = 1'000'000, .card = nullptr, .frames = frames});
}

TEST(ScreenTest, RasterCounterRunsWithTheCycles) {
  // wait: lda $d011; bpl wait (line 256 or later); sta $c100; lda $d012; sta $c101; rts
  auto r = RunCode({0xad, 0x11, 0xd0, 0x10, 0xfb, 0x8d, 0x00, 0xc1, 0xad, 0x12, 0xd0, 0x8d, 0x01, 0xc1, 0x60});
  ASSERT_TRUE(r.Returned()) << r.message;
  EXPECT_EQ((*r.memory)[0xc100] & 0x80, 0x80);
  EXPECT_LE((*r.memory)[0xc101], 2) << "just after line 256";
  EXPECT_GE(r.cycles, 256 * kPalCyclesPerLine);
  EXPECT_LT(r.cycles, 258 * kPalCyclesPerLine);

  // The raster latch (set at line 0 of the run, as compare line 0 was
  // reached): compare line 100; clear the latch; wait: lda $d019; and #1;
  // beq wait; lda $d012; sta $c100; lda #1; sta $d019; lda $d019; sta $c101; rts
  r = RunCode({0xa9, 100, 0x8d, 0x12, 0xd0, 0xa9, 0xff, 0x8d, 0x19, 0xd0, 0xad, 0x19, 0xd0, 0x29, 0x01, 0xf0, 0xf9, 0xad, 0x12, 0xd0, 0x8d,
           0x00, 0xc1, 0xa9, 0x01, 0x8d, 0x19, 0xd0, 0xad, 0x19, 0xd0, 0x8d, 0x01, 0xc1, 0x60});
  ASSERT_TRUE(r.Returned()) << r.message;
  EXPECT_EQ((*r.memory)[0xc100], 100);
  EXPECT_EQ((*r.memory)[0xc101] & 0x01, 0) << "cleared by writing 1";
}

TEST(ScreenTest, FramesEndAProgramThatNeverReturns) {
  // loop: inc $d020; jmp loop
  auto r = RunCode({0xee, 0x20, 0xd0, 0x4c, 0x00, 0xc0}, 3);
  EXPECT_TRUE(r.framesDone);
  EXPECT_TRUE(r.Ended());
  EXPECT_EQ(r.message, "");
  EXPECT_GE(r.cycles, 3 * kPalCyclesPerFrame);
  EXPECT_LT(r.cycles, 3 * kPalCyclesPerFrame + 10);
  // The cycle limit still wins when it comes first.
  r = RunC64(Prg{0xc000, {0x4c, 0x00, 0xc0}}, C64RunOptions{.input = "", .maxCycles = 1000, .card = nullptr, .frames = 3});
  EXPECT_FALSE(r.framesDone);
  EXPECT_EQ(r.reason, StopReason::CycleLimit);
}

// The colour of display-window pixel (x, y).
uint8_t WindowAt(const Picture& p, int x, int y) { return p.At(x + kWindowLeft, y + kWindowTop); }

TEST(PictureTest, StandardTextBorderAndBackground) {
  Memory mem = PoweredOn();
  mem[0x0400 + 41] = 0x01;  // A at row 1, column 1
  mem[kColorRam + 41] = 7;  // yellow
  Picture p = RenderPicture(mem);
  EXPECT_EQ(p.At(0, 0), 14) << "border";
  EXPECT_EQ(p.At(kWindowLeft - 1, kWindowTop), 14);
  EXPECT_EQ(WindowAt(p, 0, 0), 6) << "background";
  const CharsetImage& font = FontCharset(false);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      bool set = font[8 + r] & (0x80 >> c);
      EXPECT_EQ(WindowAt(p, 8 + c, 8 + r), set ? 7 : 6) << r << "," << c;
    }
  }
  mem[0xd011] = 0x0b;  // display off
  p = RenderPicture(mem);
  EXPECT_EQ(WindowAt(p, 8 + 3, 8), 14);
  mem[0xd011] = 0x13;  // 24 rows
  mem[0xd016] = 0xc0;  // 38 columns
  p = RenderPicture(mem);
  EXPECT_EQ(WindowAt(p, 10, 3), 14) << "top 4 lines covered";
  EXPECT_EQ(WindowAt(p, 10, 4), 6);
  EXPECT_EQ(WindowAt(p, 6, 10), 14) << "left 7 pixels covered";
  EXPECT_EQ(WindowAt(p, 7, 10), 6);
  EXPECT_EQ(WindowAt(p, 310, 10), 6);
  EXPECT_EQ(WindowAt(p, 311, 10), 14) << "right 9 pixels covered";
}

TEST(PictureTest, CharacterSetInRamMulticolourAndExtendedColourText) {
  Memory mem = PoweredOn();
  mem[0xd018] = 0x1c;                                       // character set at $3000
  for (int r = 0; r < 8; ++r) mem[0x3000 + 8 + r] = 0x1b;  // code 1: pairs 00 01 10 11
  mem[0x0400] = 0x01;
  mem[kColorRam] = 0x0d;  // bit 3 set: multicolour, colour 5
  mem[0xd016] = 0xd8;
  mem[0xd022] = 2;
  mem[0xd023] = 3;
  Picture p = RenderPicture(mem);
  for (int pair = 0; pair < 4; ++pair) {
    uint8_t want[4] = {6, 2, 3, 5};
    EXPECT_EQ(WindowAt(p, pair * 2, 0), want[pair]) << "pair " << pair;
    EXPECT_EQ(WindowAt(p, pair * 2 + 1, 0), want[pair]) << "pair " << pair;
  }
  mem[0xd016] = 0xc8;
  mem[0xd011] = 0x5b;  // extended colour
  mem[0x0400] = 0xc1;  // code 1 on background 3
  mem[0xd024] = 9;
  p = RenderPicture(mem);
  EXPECT_EQ(WindowAt(p, 0, 0), 9) << "clear pixel: background 3";
  EXPECT_EQ(WindowAt(p, 3, 0), 13) << "set pixel: colour RAM";
  mem[0xd011] = 0x7b;  // extended colour with bitmap: invalid, black
  EXPECT_EQ(WindowAt(RenderPicture(mem), 0, 0), 0);
}

TEST(PictureTest, HiresBitmap) {
  Memory mem = PoweredOn();
  mem[0xd011] = 0x3b;
  mem[0xd018] = 0x18;  // matrix $0400, bitmap $2000
  mem[0x2000 + 8 * 41 + 2] = 0x81;  // cell 41, line 2: leftmost and rightmost pixels
  mem[0x0400 + 41] = 0x73;          // set pixels yellow, clear pixels cyan
  Picture p = RenderPicture(mem);
  EXPECT_EQ(WindowAt(p, 8, 10), 7);
  EXPECT_EQ(WindowAt(p, 9, 10), 3);
  EXPECT_EQ(WindowAt(p, 15, 10), 7);
}

TEST(PictureTest, SpritesWithMulticolourExpansionAndPriority) {
  Memory mem = PoweredOn();
  mem[0x07f8] = 0x0d;  // sprite 0's data at $0340
  mem[0x07f9] = 0x0d;  // sprite 1 shares it
  for (int k = 0; k < 63; ++k) mem[static_cast<uint16_t>(0x0340 + k)] = 0x1b;  // pairs 00 01 10 11 ...
  mem[0xd015] = 0x03;
  mem[0xd000] = 24;  // sprite 0 at the window's top left
  mem[0xd001] = 50;
  mem[0xd027] = 2;
  mem[0xd002] = 24 + 100;  // sprite 1: multicolour, twice as wide
  mem[0xd003] = 50;
  mem[0xd01c] = 0x02;
  mem[0xd01d] = 0x02;
  mem[0xd025] = 10;
  mem[0xd026] = 11;
  mem[0xd028] = 12;
  Picture p = RenderPicture(mem);
  // Sprite 0, hires: byte $1b = 00011011.
  EXPECT_EQ(WindowAt(p, 0, 0), 6);
  EXPECT_EQ(WindowAt(p, 3, 0), 2);
  EXPECT_EQ(WindowAt(p, 5, 20), 6);
  EXPECT_EQ(WindowAt(p, 7, 20), 2);
  EXPECT_EQ(WindowAt(p, 7, 21), 6) << "21 rows";
  // Sprite 1: pairs 00 01 10 11, each pair 4 pixels wide.
  const uint8_t want[4] = {6, 10, 12, 11};
  for (int pair = 0; pair < 4; ++pair) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(WindowAt(p, 100 + pair * 4 + k, 0), want[pair]) << pair;
  }
  // Behind the background: a full block character under sprite 0 hides it
  // where the character's pixels are set.
  mem[0x0400] = 0xa0;  // reverse blank: every pixel set
  mem[kColorRam] = 1;
  mem[0xd01b] = 0x01;
  p = RenderPicture(mem);
  EXPECT_EQ(WindowAt(p, 3, 0), 1);
  mem[0xd01b] = 0x00;
  EXPECT_EQ(WindowAt(RenderPicture(mem), 3, 0), 2) << "in front";
  // A sprite in the border is covered by it.
  mem[0xd000] = 10;
  p = RenderPicture(mem);
  EXPECT_EQ(p.At(kWindowLeft - 11, kWindowTop), 14) << "where its pixel 3 would be";
}

// Bank 3 with the video matrix and the character set where the processor
// sees I/O and the KERNAL: the VIC-II reads the RAM there, so the picture is
// defined (here: RAM left as it is, registers stored there included).
TEST(PictureTest, MatrixAndCharacterSetUnderIoAndRom) {
  Memory mem = PoweredOn();
  mem[kCia2PortA] = 0x94;  // bank 3, $c000-$ffff
  mem[0xd018] = 0x4c;      // matrix $d000, character set $f000
  mem[0xf000 + 8 + 0] = 0xff;  // code 1, top row: all set
  mem[0xd000 + 0] = 0x01;      // in the place of $d000 (sprite 0's X)
  mem[kColorRam] = 5;
  Picture p = RenderPicture(mem);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(WindowAt(p, x, 0), 5) << x;
  EXPECT_EQ(WindowAt(p, 0, 1), 6);
  EXPECT_EQ(ScreenText(mem).substr(0, 1), "A");
}

}  // namespace
}  // namespace tvx::sim
