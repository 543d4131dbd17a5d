// The simulated MMC64 and card at register level: a small hand-written card
// driver, assembled with ACME, initialises the card, reads a block in the
// read-trigger mode, provokes address errors and writes a block.
#include "runtime/harness.h"
#include "sim/sd_card.h"
#include "sim/tevix_run.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace tvx::harness {
namespace {

namespace fs = std::filesystem;

// The driver leaves each outcome in an r_ variable for the tests to read. X is a byte offset into
// cmds, six bytes per command, so CMD17 for block 1 is 3 * 6 = 18; a new entry in the middle
// shifts the later offsets. xfer leaves X and Y alone, which the loops around it rely on. The
// waits for the card are counted: 16 polls for an R1, 256 for a token, and a Y that wraps to 0 for
// CMD1 and the busy phase. The wait in xfer has no count and ends when the cartridge reports that
// it is idle.
constexpr const char* kDriver = R"(
DATA = $df10
CTRL = $df11
STAT = $df12
IDENT = $df13

* = $c000
        lda STAT
        sta r_status
        ldy #0              ; the block to write: $ca00 y xor $5a, $cb00 y xor $a5
-       tya
        eor #$5a
        sta $ca00,y
        eor #$ff
        sta $cb00,y
        iny
        bne -

        lda #$03            ; deselected, 250 kHz, write trigger
        sta CTRL
        ldx #10             ; power-up clocks
-       lda #$ff
        jsr xfer
        dex
        bne -
        lda #$01            ; select the card
        sta CTRL
        lda IDENT
        sta r_ident
        ldx #0
        jsr command         ; CMD0
        sta r_cmd0
        ldy #0
cmd1    iny
        beq +
        ldx #6
        jsr command         ; CMD1 until the card is ready
        cmp #$01
        beq cmd1
+       sta r_cmd1
        sty r_cmd1_tries
        lda #$05            ; selected, 8 MHz
        sta CTRL
        ldx #12
        jsr command         ; CMD16 512
        sta r_cmd16

        ldx #18
        jsr command         ; CMD17, block 1
        sta r_cmd17
        jsr token
        sta r_token
        lda #$45            ; read trigger: each read clocks the next byte
        sta CTRL
        lda DATA            ; the token once more
        ldy #0
-       lda DATA
        sta $c800,y
        iny
        bne -
-       lda DATA
        sta $c900,y
        iny
        bne -
        lda DATA            ; CRC high byte
        sta r_crc+1
        lda #$05
        sta CTRL
        lda DATA            ; CRC low byte, clocked by the last read
        sta r_crc

        ldx #24
        jsr command         ; CMD17 at byte 256
        sta r_misaligned
        ldx #30
        jsr command         ; CMD17 past the end
        sta r_past_end

        ldx #36
        jsr command         ; CMD24, block 2
        sta r_cmd24
        lda #$ff
        jsr xfer
        lda #$fe
        jsr xfer
        ldy #0
-       lda $ca00,y
        sta DATA            ; at 8 MHz a byte is out before the next store
        iny
        bne -
-       lda $cb00,y
        sta DATA
        iny
        bne -
        lda #$ff            ; CRC
        jsr xfer
        lda #$ff
        jsr xfer
        lda #$ff
        jsr xfer            ; data response
        and #$1f
        sta r_data_response
        ldy #0
-       iny
        beq +
        lda #$ff
        jsr xfer
        cmp #$00
        beq -
+       sty r_busy
        lda #$07            ; deselect
        sta CTRL
        lda #$ff
        jsr xfer
        rts

; Sends the command at cmds+x; returns its R1 in A, $ff when none came.
command lda #6
        sta count
-       lda cmds,x
        jsr xfer
        inx
        dec count
        bne -
        ldx #16
-       lda #$ff
        jsr xfer
        bpl +
        dex
        bne -
+       rts

; Waits for a byte other than $ff and returns it.
token   ldx #0
-       lda #$ff
        jsr xfer
        cmp #$ff
        bne +
        dex
        bne -
+       rts

; Sends A, waits while the cartridge is busy, returns the byte received.
xfer    sta DATA
-       lda STAT
        lsr
        bcs -
        lda DATA
        rts

cmds    !8 $40, 0, 0, 0, 0, $95     ; CMD0
        !8 $41, 0, 0, 0, 0, $ff     ; CMD1
        !8 $50, 0, 0, 2, 0, $ff     ; CMD16 512
        !8 $51, 0, 0, 2, 0, $ff     ; CMD17 byte 512
        !8 $51, 0, 0, 1, 0, $ff     ; CMD17 byte 256
        !8 $51, 0, $10, 0, 0, $ff   ; CMD17 byte $100000
        !8 $58, 0, 0, 4, 0, $ff     ; CMD24 byte 1024
count           !8 0
r_status        !8 0
r_ident         !8 0
r_cmd0          !8 0
r_cmd1          !8 0
r_cmd1_tries    !8 0
r_cmd16         !8 0
r_cmd17         !8 0
r_token         !8 0
r_crc           !16 0
r_misaligned    !8 0
r_past_end      !8 0
r_cmd24         !8 0
r_data_response !8 0
r_busy          !8 0
)";

// Four blocks of 512 bytes. k * 13 repeats every 256 bytes, so without k / 512 the blocks would be
// equal and a read of the wrong one would go unnoticed. Block 1 begins with 1, 14.
std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> bytes(4 * 512);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 13 + k / 512);
  return bytes;
}

// Mirrors the fill loop at the start of the driver and must change with it: byte 0 is $5a and byte
// 256 is $a5.
std::vector<uint8_t> WrittenBlock() {
  std::vector<uint8_t> block(512);
  for (size_t k = 0; k < 512; ++k) block[k] = static_cast<uint8_t>((k & 0xff) ^ (k < 256 ? 0x5a : 0xa5));
  return block;
}

// Assembles the driver once; the runs load the program again.
class Mmc64DriverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RunOptions options;
    // Run() loads out.prg from this directory in each test, so it has to outlive the first run.
    options.keepFiles = true;
    // This run has an empty slot. Its symbols and directory are what the tests use, so they check
    // loaded and not how it ended.
    first = new RunResult(RunAsm(kDriver, options));
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // The directory goes first because its path is held by the result deleted next. The error_code
    // overload keeps a failed removal from throwing.
    fs::remove_all(first->workDir, ignored);
    delete first;
    first = nullptr;
  }

  RunResult Run(sim::SdCard* card) {
    RunOptions options;
    options.card = card;
    RunResult r = RunPrgFile((fs::path(first->workDir) / "out.prg").string(), options);
    // A run from a .prg file brings no symbols of its own; without this copy PeekSymbol would
    // report a failure and read 0.
    r.symbols = first->symbols;
    return r;
  }

  // Owned by the suite: created before its first test, deleted after its last and shared by the
  // tests in between.
  static RunResult* first;
};

RunResult* Mmc64DriverTest::first = nullptr;

TEST_F(Mmc64DriverTest, TalksToTheCardWithAnyTiming) {
  ASSERT_TRUE(first->loaded) << first->error;
  struct Case {
    const char* name;
    sim::SdCardOptions options;
  };
  // The slow card's delays stay below the driver's poll limits: 8 against 16 for a response, 100
  // against 256 for the token, 200 and 30 against a Y that wraps at 256. Larger values can make
  // the driver give up.
  const Case cases[] = {
      {"quickest card", {.responseDelay = 0, .readDelay = 0, .busyBytes = 0, .idlePolls = 0}},
      {"usual card", {}},
      {"slow card", {.responseDelay = 8, .readDelay = 100, .busyBytes = 200, .idlePolls = 30}},
  };
  const std::vector<uint8_t> image = Pattern();
  const std::vector<uint8_t> block1(image.begin() + 512, image.begin() + 1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The driver writes to block 2, so each case gets a new card with the original contents.
    sim::SdCard card(sim::CardStorage::FromBytes(image), c.options);
    RunResult r = Run(&card);
    ASSERT_TRUE(r.ok()) << r;
    // The block loops access DATA without polling STAT, so this count shows whether they are slow
    // enough for 8 MHz.
    EXPECT_EQ(r.mmc64Overruns, 0u);
    EXPECT_EQ(r.PeekSymbol("r_status"), 0x06);
    EXPECT_EQ(r.PeekSymbol("r_ident"), 0x64);
    EXPECT_EQ(r.PeekSymbol("r_cmd0"), 0x01);
    EXPECT_EQ(r.PeekSymbol("r_cmd1"), 0x00);
    // Y counts the CMD1 that succeeds as well: 30 idle answers give 31 tries.
    EXPECT_EQ(r.PeekSymbol("r_cmd1_tries"), c.options.idlePolls + 1);
    EXPECT_EQ(r.PeekSymbol("r_cmd16"), 0x00);
    EXPECT_EQ(r.PeekSymbol("r_cmd17"), 0x00);
    EXPECT_EQ(r.PeekSymbol("r_token"), 0xfe);
    EXPECT_EQ(r.PeekBytes(0xc800, 512), block1);
    // The CRC arrives high byte first. The driver stores that byte at r_crc+1, so the
    // little-endian word read here has the usual value.
    EXPECT_EQ(r.PeekWordSymbol("r_crc"), sim::DataCrc16(block1.data(), block1.size()));
    // Byte 256 is no multiple of the 512-byte block length, which sets the address error bit in
    // R1. Byte $100000 lies beyond the 2048 bytes of the image and sets the parameter error bit.
    EXPECT_EQ(r.PeekSymbol("r_misaligned"), 0x20);
    EXPECT_EQ(r.PeekSymbol("r_past_end"), 0x40);
    EXPECT_EQ(r.PeekSymbol("r_cmd24"), 0x00);
    EXPECT_EQ(r.PeekSymbol("r_data_response"), 0x05);
    // The first byte that is not 0 is counted too, so a card that is never busy gives 1 and the
    // slow one 201.
    EXPECT_EQ(r.PeekSymbol("r_busy"), c.options.busyBytes + 1);
    std::vector<uint8_t> expected = image;
    const std::vector<uint8_t> written = WrittenBlock();
    // CMD24 names byte 1024, the start of block 2. Comparing the whole image also shows that the
    // other blocks were left alone.
    std::copy(written.begin(), written.end(), expected.begin() + 1024);
    EXPECT_EQ(card.Storage().Bytes(), expected);
  }
}

TEST_F(Mmc64DriverTest, EmptySlotAndWriteProtectedCard) {
  ASSERT_TRUE(first->loaded) << first->error;
  RunResult empty = Run(nullptr);
  // The program still returns without a card, because its waits for an answer run out and leave
  // $ff as the last byte received.
  ASSERT_TRUE(empty.ok()) << empty;
  EXPECT_EQ(empty.PeekSymbol("r_status"), 0x0e);
  EXPECT_EQ(empty.PeekSymbol("r_cmd0"), 0xff);
  EXPECT_EQ(empty.PeekSymbol("r_token"), 0xff);

  sim::SdCard locked(sim::CardStorage::FromBytes(Pattern()), sim::SdCardOptions{.writeProtected = true});
  RunResult r = Run(&locked);
  ASSERT_TRUE(r.ok()) << r;
  // Compared with the writable card, the status has $10 added; the empty slot above adds $08.
  EXPECT_EQ(r.PeekSymbol("r_status"), 0x16);
  // The refusal shows in the data response, a write error where the writable card gives $05 for
  // accepted data.
  EXPECT_EQ(r.PeekSymbol("r_data_response"), 0x0d);
  EXPECT_EQ(locked.Storage().Bytes(), Pattern());
}

// tevix-run --mmc64: the block written reaches the image file, unless the
// card is write-protected.
TEST_F(Mmc64DriverTest, TevixRunWritesThroughToTheImage) {
  ASSERT_TRUE(first->loaded) << first->error;
  // The image lies in the suite's directory and is removed with it.
  const std::string image = (fs::path(first->workDir) / "card.img").string();
  const std::string prg = (fs::path(first->workDir) / "out.prg").string();
  auto readImage = [&] {
    std::ifstream in(image, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::vector<uint8_t> pattern = Pattern();
  // The address is formatted once and serves both as the argument and as the label expected in the
  // output.
  const std::string peek = fmt::format("${:04x}", *first->Symbol("r_data_response"));
  for (bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    // Each pass starts from a fresh image. The temporary stream closes at the end of the
    // statement, so the data is in the file before the simulator opens it.
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(pattern.size()));
    std::vector<std::string> args = {"--mmc64", image, "--peek", "$c800:2", "--peek", peek, prg};
    if (readOnly) args.insert(args.begin(), "--mmc64-readonly");
    StringOut out, err;
    // A refused write is a result of the program and not a failure of the run, so the exit code is
    // 0 in both passes.
    EXPECT_EQ(sim::TevixRunMain(args, out, err), 0) << err.Str();
    // The first line shows the start of block 1 as the driver read it, 01 0e, and the second the
    // data response.
    EXPECT_EQ(out.Str(), fmt::format("$c800: {:02x} {:02x}\n{}: {}\n", pattern[512], pattern[513], peek,
                                     readOnly ? "0d" : "05"));
    std::vector<uint8_t> expected = pattern;
    if (!readOnly) {
      const std::vector<uint8_t> written = WrittenBlock();
      std::copy(written.begin(), written.end(), expected.begin() + 1024);
    }
    EXPECT_EQ(readImage(), expected);
  }
}

}  // namespace
}  // namespace tvx::harness
