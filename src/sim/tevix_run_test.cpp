#include "sim/tevix_run.h"

#include "sim/picture.h"
#include "sim/vic.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvx::sim {
namespace {

namespace fs = std::filesystem;

class TevixRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tevix-run-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a .prg with the given load address and bytes; returns its path.
  std::string WritePrg(const std::string& name, uint16_t load, const std::vector<uint8_t>& data) {
    std::string path = (dir_ / name).string();
    std::ofstream f(path, std::ios::binary);
    f.put(static_cast<char>(load & 0xff)).put(static_cast<char>(load >> 8));
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
  }

  int Run(const std::vector<std::string>& args) {
    StringOut out, err;
    int code = TevixRunMain(args, out, err);
    out_ = out.Str();
    err_ = err.Str();
    return code;
  }

  fs::path dir_;
  std::string out_, err_;
};

// 10 SYS 2062, then: lda #'H'; jsr $ffd2; lda #'I'; jsr $ffd2; lda #4; sta $c000;
// lda #$f9; sta $c001; rts
const std::vector<uint8_t> kHello = {
    0x0c, 0x08, 0x0a, 0x00, 0x9e, ' ', '2', '0', '6', '2', 0x00, 0x00, 0x00,
    0xa9, 0x48, 0x20, 0xd2, 0xff, 0xa9, 0x49, 0x20, 0xd2, 0xff,
    0xa9, 0x04, 0x8d, 0x00, 0xc0, 0xa9, 0xf9, 0x8d, 0x01, 0xc0, 0x60};

TEST_F(TevixRunTest, OutputThenPeeks) {
  std::string prg = WritePrg("hello.prg", 0x0801, kHello);
  EXPECT_EQ(Run({"--peek", "$c000:2", "--peek=49152", "--peek", "0xC001:$1", prg}), 0) << err_;
  EXPECT_EQ(out_, "HI\n$c000: 04 f9\n$c000: 04\n$c001: f9\n");
  EXPECT_EQ(err_, "");

  EXPECT_EQ(Run({prg}), 0);
  EXPECT_EQ(out_, "HI");
}

TEST_F(TevixRunTest, PeeksStartOnNewLineOnlyWhenNeeded) {
  // At $c100: lda #'A'; jsr $ffd2; lda #13; jmp $ffd2
  std::string line = WritePrg("line.prg", 0xc100, {0xa9, 0x41, 0x20, 0xd2, 0xff, 0xa9, 0x0d, 0x4c, 0xd2, 0xff});
  EXPECT_EQ(Run({"--peek", "$c100:3", line}), 0) << err_;
  EXPECT_EQ(out_, "A\n$c100: a9 41 20\n");

  std::string quiet = WritePrg("quiet.prg", 0xc000, {0x60});
  EXPECT_EQ(Run({"--peek", "$ffff", quiet}), 0) << err_;
  EXPECT_EQ(out_, "$ffff: 00\n");
}

TEST_F(TevixRunTest, InputFeedsChrin) {
  // At $c000: jsr $ffcf; cmp #13; beq done; jsr $ffd2; jmp $c000; done: rts
  std::string echo = WritePrg("echo.prg", 0xc000,
                              {0x20, 0xcf, 0xff, 0xc9, 0x0d, 0xf0, 0x06, 0x20, 0xd2, 0xff, 0x4c, 0x00, 0xc0, 0x60});
  EXPECT_EQ(Run({"--input", "abc\nxyz", echo}), 0) << err_;
  EXPECT_EQ(out_, "abc");
}

TEST_F(TevixRunTest, AbnormalStops) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;  // at $c000
    std::vector<std::string> flags;
    int exitCode;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"cycle limit", {0xa9, 0x2a, 0x20, 0xd2, 0xff, 0x4c, 0x05, 0xc0}, {"--max-cycles", "1000", "--peek", "$c001"},
       3, "*\n$c001: 2a\n", "tevix-run: cycle limit of 1000 reached\n"},
      {"brk", {0xea, 0x00}, {}, 4, "", "tevix-run: BRK at $c001\n"},
      {"undocumented opcode", {0x02}, {}, 4, "", "tevix-run: undocumented opcode $02 at $c000\n"},
      {"unhandled rom call", {0x20, 0xe1, 0xff}, {}, 4, "", "tevix-run: unhandled ROM call at $ffe1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.flags;
    args.push_back(WritePrg("stop.prg", 0xc000, c.code));
    EXPECT_EQ(Run(args), c.exitCode);
    EXPECT_EQ(out_, c.out);
    EXPECT_EQ(err_, c.err);
  }
}

// --stats counts what ran: kHello runs 9 instructions of its own and the
// ROM's CHROUT twice; the line follows a stop message too.
TEST_F(TevixRunTest, StatsOnStandardError) {
  std::string prg = WritePrg("hello.prg", 0x0801, kHello);
  ASSERT_EQ(Run({"--stats", prg}), 0) << err_;
  EXPECT_EQ(out_, "HI");
  uint64_t instructions = 0, cycles = 0;
  ASSERT_EQ(std::sscanf(err_.c_str(), "tevix-run: %lu instructions, %lu cycles", &instructions, &cycles), 2) << err_;
  EXPECT_GE(instructions, 9u);
  EXPECT_GT(cycles, 2 * instructions);
  EXPECT_EQ(err_, RunStatsLine(instructions, cycles) + "\n");

  // lda #1 (2 cycles); jmp $c002 (3 cycles, forever): 1000 cycles are 334 instructions.
  std::string loop = WritePrg("loop.prg", 0xc000, {0xa9, 0x01, 0x4c, 0x02, 0xc0});
  EXPECT_EQ(Run({"--max-cycles", "1000", "--stats", loop}), 3);
  EXPECT_EQ(err_, "tevix-run: cycle limit of 1000 reached\n" + RunStatsLine(334, 1001) + "\n");
}

TEST(RunStatsLineTest, TimeAtThePalClock) {
  EXPECT_EQ(RunStatsLine(2, 985248), "tevix-run: 2 instructions, 985248 cycles, 1000.000 ms at 985248 Hz");
  EXPECT_EQ(RunStatsLine(0, 0), "tevix-run: 0 instructions, 0 cycles, 0.000 ms at 985248 Hz");
  EXPECT_EQ(RunStatsLine(5, 1234), "tevix-run: 5 instructions, 1234 cycles, 1.252 ms at 985248 Hz");
}

TEST_F(TevixRunTest, BadArguments) {
  std::string prg = WritePrg("ok.prg", 0xc000, {0x60});
  std::string shortPrg = WritePrg("short.prg", 0xc000, {});
  std::ofstream(dir_ / "one_byte.prg") << 'x';
  struct Case {
    std::vector<std::string> args;
    std::string firstErrLine;
  };
  const std::vector<Case> cases = {
      {{}, "tevix-run: missing PROGRAM.prg"},
      {{prg, prg}, "tevix-run: unexpected argument \"" + prg + "\""},
      {{"--trace", prg}, "tevix-run: unknown option --trace"},
      {{prg, "--peek"}, "tevix-run: option --peek needs a value"},
      {{"--peek", "$10000", prg}, "tevix-run: invalid --peek \"$10000\": want an address from 0 to $ffff"},
      {{"--peek", "$fff0:17", prg},
       "tevix-run: invalid --peek \"$fff0:17\": want a length from 1 up to the end of memory"},
      {{"--peek", "$c000:0", prg}, "tevix-run: invalid --peek \"$c000:0\": want a length from 1 up to the end of memory"},
      {{"--peek", "c000", prg}, "tevix-run: invalid --peek \"c000\": want an address from 0 to $ffff"},
      {{"--max-cycles", "lots", prg}, "tevix-run: invalid --max-cycles \"lots\": want a positive number"},
      {{"--mmc64-readonly", prg}, "tevix-run: --mmc64-readonly needs --mmc64 IMAGE"},
      {{"--mmc64-readonly=1", prg}, "tevix-run: option --mmc64-readonly takes no value"},
      {{"--mmc64=", prg}, "tevix-run: option --mmc64 needs an image file name"},
      {{"--mmc64", dir_.string(), prg}, "tevix-run: card image \"" + dir_.string() + "\" is not a file"},
      {{(dir_ / "missing.prg").string()}, "tevix-run: cannot open \"" + (dir_ / "missing.prg").string() + "\""},
      // A directory opens but cannot be read.
      {{dir_.string()}, "tevix-run: cannot read \"" + dir_.string() + "\""},
      {{"--map", dir_.string(), prg}, "tevix-run: cannot open source map \"" + dir_.string() + "\""},
      {{(dir_ / "one_byte.prg").string()},
       "tevix-run: " + (dir_ / "one_byte.prg").string() +
           ": program file too short: 1 bytes, need at least 2 for the load address"},
      {{"--frames", "0", prg}, "tevix-run: invalid --frames \"0\": want a number from 1 to 100000000"},
      {{"--frames=many", prg}, "tevix-run: invalid --frames \"many\": want a number from 1 to 100000000"},
      {{"--screen=yes", prg}, "tevix-run: option --screen takes no value"},
      {{"--screenshot=", prg}, "tevix-run: option --screenshot needs a file name"},
      {{"-stats", prg}, "tevix-run: unknown option -stats"},
      {{"--help=1", prg}, "tevix-run: unknown option --help"},
      // the first problem on the line is the one named, a value's too
      {{"--frames", "0", "--trace", prg}, "tevix-run: invalid --frames \"0\": want a number from 1 to 100000000"},
      {{"--peek", "x", "--help"}, "tevix-run: invalid --peek \"x\": want an address from 0 to $ffff"},
      // with --dap the launch request sets the run: other options would do nothing
      {{"--dap", "--max-cycles", "1000"}, "tevix-run: option --max-cycles is not used with --dap"},
      {{"--stats", "--dap"}, "tevix-run: option --stats is not used with --dap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstErrLine);
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_.substr(0, err_.find('\n')), c.firstErrLine);
  }
  // A program of only a load address is a valid, empty program: it runs into
  // the zero bytes after it, which are BRK.
  EXPECT_EQ(Run({shortPrg}), 4);
  EXPECT_EQ(err_, "tevix-run: BRK at $c000\n");
}

TEST_F(TevixRunTest, Mmc64CardInTheSlot) {
  // lda $df12; sta $c000; rts -- the cartridge's status register
  std::string prg = WritePrg("status.prg", 0xc000, {0xad, 0x12, 0xdf, 0x8d, 0x00, 0xc0, 0x60});
  std::string image = (dir_ / "card.img").string();
  std::ofstream(image, std::ios::binary) << std::string(4096, '\0');
  struct Case {
    std::vector<std::string> flags;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{}, "$c000: 0e\n"},                                  // no card
      {{"--mmc64", image}, "$c000: 06\n"},                  // card, writable
      {{"--mmc64=" + image, "--mmc64-readonly"}, "$c000: 16\n"},  // write-protected
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"--peek", "$c000", prg});
    EXPECT_EQ(Run(args), 0) << err_;
    EXPECT_EQ(out_, c.out);
  }
}

// lda #'H'; jsr $ffd2; lda #'I'; jsr $ffd2; lda #2; sta $d020; loop: jmp loop
const std::vector<uint8_t> kHiForever = {0xa9, 0x48, 0x20, 0xd2, 0xff, 0xa9, 0x49, 0x20, 0xd2, 0xff,
                                         0xa9, 0x02, 0x8d, 0x20, 0xd0, 0x4c, 0x0f, 0xc0};

TEST_F(TevixRunTest, ScreenAndScreenshotAfterFrames) {
  std::string prg = WritePrg("hi.prg", 0xc000, kHiForever);
  std::string png = (dir_ / "hi.png").string();
  EXPECT_EQ(Run({"--frames", "2", "--screen", "--screenshot", png, "--stats", prg}), 0) << err_;
  EXPECT_EQ(out_, "HI\nHI\n");
  // Two frames are 39,312 cycles; the run ends at the first instruction boundary after them.
  EXPECT_NE(err_.find(" 39313 cycles"), std::string::npos) << err_;

  // The file holds the picture: red border, blue background, light blue letters.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  ASSERT_EQ(image.width, 384u);
  ASSERT_EQ(image.height, 272u);
  auto rgbAt = [&](int x, int y) {
    size_t k = static_cast<size_t>((y * 384 + x) * 3);
    return static_cast<uint32_t>(rgb[k] << 16 | rgb[k + 1] << 8 | rgb[k + 2]);
  };
  Memory mem;
  PowerOnVideo(mem);
  mem[0xd020] = 2;
  mem[0x0400] = 0x08;
  mem[0x0401] = 0x09;
  Picture want = RenderPicture(mem);
  for (int y = 0; y < 272; ++y) {
    for (int x = 0; x < 384; ++x) ASSERT_EQ(rgbAt(x, y), kPalette[want.At(x, y)]) << x << "," << y;
  }
  EXPECT_EQ(rgbAt(0, 0), 0x68372bu) << "red";
  EXPECT_EQ(rgbAt(kWindowLeft + 20, kWindowTop + 20), 0x352879u) << "blue";
}

TEST_F(TevixRunTest, PictureThatCannotBeWritten) {
  std::string prg = WritePrg("ok.prg", 0xc000, {0x60});
  std::string png = (dir_ / "no" / "such.png").string();
  EXPECT_EQ(Run({"--screenshot", png, prg}), 1);
  EXPECT_EQ(err_, "tevix-run: cannot write \"" + png + "\": No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  // Without --frames a program that never returns still runs into the cycle limit.
  prg = WritePrg("forever.prg", 0xc000, kHiForever);
  EXPECT_EQ(Run({"--max-cycles", "1000", prg}), 3);
}

TEST_F(TevixRunTest, Help) {
  // Help stops the reading: what follows is not looked at.
  for (const char* help : {"-h", "-help"}) {
    EXPECT_EQ(Run({"--stats", help, "--frames", "0", "--trace"}), 0) << help;
    EXPECT_EQ(err_, "");
  }
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.find("usage: tevix-run [--input TEXT] [--max-cycles N] [--peek ADDR[:LEN]]...\n"
                      "                 [--mmc64 IMAGE [--mmc64-readonly]] [--stats] [--map FILE]\n"
                      "                 [--screen] [--screenshot FILE.png] [--frames N] PROGRAM.prg\n"),
            std::string::npos);
  EXPECT_NE(out_.find("(default 100000000)"), std::string::npos);
  EXPECT_EQ(err_, "");
}

TEST(ParseRunNumberTest, Forms) {
  EXPECT_EQ(ParseRunNumber("$c000"), 0xc000u);
  EXPECT_EQ(ParseRunNumber("0xC000"), 0xc000u);
  EXPECT_EQ(ParseRunNumber("49152"), 49152u);
  EXPECT_EQ(ParseRunNumber("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(ParseRunNumber("18446744073709551616"), std::nullopt);
  EXPECT_EQ(ParseRunNumber("$"), std::nullopt);
  EXPECT_EQ(ParseRunNumber("12a"), std::nullopt);
  EXPECT_EQ(ParseRunNumber("-1"), std::nullopt);
}

}  // namespace
}  // namespace tvx::sim
