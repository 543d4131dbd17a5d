// The C64 mode through RunC64: ROM text routines, stops and the start address.
#include "sim/runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvx::sim {
namespace {

C64RunResult RunAt(uint16_t org, std::vector<uint8_t> code, const std::string& input = "") {
  return RunC64(Prg{org, std::move(code)}, C64RunOptions{.input = input});
}

TEST(C64Test, RomRoutines) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;  // at $c000
    std::string input;
    std::string output;  // PETSCII
  };
  const std::vector<Case> cases = {
      // lda #'H'; jsr $ffd2; lda #13; jsr $ffd2; rts
      {"chrout", {0xa9, 0x48, 0x20, 0xd2, 0xff, 0xa9, 0x0d, 0x20, 0xd2, 0xff, 0x60}, "", "H\r"},
      // lda #'X'; jmp $ffd2 (the routine's return ends the program)
      {"chrout tail call", {0xa9, 0x58, 0x4c, 0xd2, 0xff}, "", "X"},
      // lda #<s; ldy #>s; jsr $ab1e; rts; s: "OK", 13, 0
      {"strout", {0xa9, 0x08, 0xa0, 0xc0, 0x20, 0x1e, 0xab, 0x60, 'O', 'K', 0x0d, 0x00}, "", "OK\r"},
      // lda #<s; ldy #>s; jsr $ab1e; rts; s: "A", '"', "B", 0 -- the ROM stops at a quote
      {"strout stops at a quote", {0xa9, 0x08, 0xa0, 0xc0, 0x20, 0x1e, 0xab, 0x60, 'A', '"', 'B', 0x00}, "", "A"},
      // jsr $e544; rts
      {"clear screen", {0x20, 0x44, 0xe5, 0x60}, "", "\x93"},
      // three times: jsr $ffcf; jsr $ffd2 -- echoes the input, then RETURN when it is used up
      {"chrin", {0x20, 0xcf, 0xff, 0x20, 0xd2, 0xff, 0x20, 0xcf, 0xff, 0x20, 0xd2, 0xff,
                 0x20, 0xcf, 0xff, 0x20, 0xd2, 0xff, 0x60}, "a\n", "a\r\r"},
      // jsr $ffe4; beq done; jsr $ffd2; jmp $c000; done: lda #'.'; jmp $ffd2
      {"getin until empty", {0x20, 0xe4, 0xff, 0xf0, 0x06, 0x20, 0xd2, 0xff, 0x4c, 0x00, 0xc0,
                             0xa9, 0x2e, 0x4c, 0xd2, 0xff}, "xyz", "xyz."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C64RunResult r = RunAt(0xc000, c.code, c.input);
    EXPECT_EQ(r.reason, StopReason::Returned) << r.message;
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.output, c.output);
  }
}

TEST(C64Test, ReadRoutinesSetFlagsFromA) {
  // jsr $ffe4; php; pla; sta $10; rts -- GETIN with no input: A = 0, Z set, C clear
  C64RunResult r = RunAt(0xc000, {0x38, 0x20, 0xe4, 0xff, 0x08, 0x68, 0x85, 0x10, 0x60});
  ASSERT_TRUE(r.Returned()) << r.message;
  EXPECT_EQ((*r.memory)[0x10] & (kFlagZ | kFlagC | kFlagN), kFlagZ);
}

TEST(C64Test, Stops) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    StopReason reason;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unhandled kernal call", {0x20, 0xe1, 0xff, 0x60}, StopReason::Trap, "unhandled ROM call at $ffe1"},
      {"unhandled basic call", {0x4c, 0x00, 0xa0}, StopReason::Trap, "unhandled ROM call at $a000"},
      {"brk", {0xa9, 0x01, 0x00}, StopReason::Brk, "BRK at $c002"},
      {"undocumented", {0xff}, StopReason::Undocumented, "undocumented opcode $ff at $c000"},
      {"endless loop", {0x4c, 0x00, 0xc0}, StopReason::CycleLimit, "cycle limit of 100000000 reached"},
      // lda #$00; ldy #$d0; jsr $ab1e -- 256 bytes of $ff at $d000: the ROM's scan would never end
      {"strout without an end", {0xa9, 0x00, 0xa0, 0xd0, 0x20, 0x1e, 0xab, 0x60}, StopReason::Trap,
       "STROUT at $ab1e: no zero byte or quote within 256 bytes of $d000 (the ROM routine would loop forever)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> code = c.code;
    code.resize(0x1100, 0xff);  // $d000-$d0ff: no zero byte and no quote
    C64RunResult r = RunAt(0xc000, code);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(C64Test, EntersAtSysAddressWithSentinelOnStack) {
  // 10 SYS 2062 at $0801, then at $080e: tsx; stx $c000; lda #'!'; jmp $ffd2
  std::vector<uint8_t> prg = {0x0c, 0x08, 0x0a, 0x00, 0x9e, '2', '0', '6', '2', 0x00, 0x00, 0x00,
                              0xea, 0xba, 0x8e, 0x00, 0xc0, 0xa9, 0x21, 0x4c, 0xd2, 0xff};
  C64RunResult r = RunC64(Prg{kBasicStart, prg}, C64RunOptions{});
  ASSERT_TRUE(r.Returned()) << r.message;
  EXPECT_EQ(r.startAddress, 2062);
  EXPECT_EQ(r.output, "!");
  EXPECT_EQ((*r.memory)[0xc000], 0xfd);
  // tsx, stx abs, lda #, jmp abs, the routine's RTS.
  EXPECT_EQ(r.cycles, 2u + 4 + 2 + 3 + 6);
  EXPECT_EQ(r.instructions, 4u);
}

// The program starts with A, X, Y and P taken from $030c-$030f, as SYS does.
TEST(C64Test, StartsWithTheRegistersSysLoads) {
  // php; sta $c000; stx $c001; sty $c002; pla; sta $c003; rts
  const std::vector<uint8_t> store = {0x08, 0x8d, 0x00, 0xc0, 0x8e, 0x01, 0xc0, 0x8c, 0x02, 0xc0,
                                      0x68, 0x8d, 0x03, 0xc0, 0x60};
  // After power-on the cells are zero: only the B and unused bits are pushed.
  C64RunResult zero = RunAt(0xc100, store);
  ASSERT_TRUE(zero.Returned()) << zero.message;
  EXPECT_EQ((*zero.memory)[0xc000], 0x00);
  EXPECT_EQ((*zero.memory)[0xc001], 0x00);
  EXPECT_EQ((*zero.memory)[0xc002], 0x00);
  EXPECT_EQ((*zero.memory)[0xc003], 0x30);

  // A program loaded over the cells sets them: $ea is NOP, so it starts by
  // running through them, with A = X = Y = $ea and N, V, D and Z set.
  std::vector<uint8_t> cells = {0xea, 0xea, 0xea, 0xea};
  cells.insert(cells.end(), store.begin(), store.end());
  C64RunResult loaded = RunAt(0x030c, cells);
  ASSERT_TRUE(loaded.Returned()) << loaded.message;
  EXPECT_EQ((*loaded.memory)[0xc000], 0xea);
  EXPECT_EQ((*loaded.memory)[0xc001], 0xea);
  EXPECT_EQ((*loaded.memory)[0xc002], 0xea);
  EXPECT_EQ((*loaded.memory)[0xc003], 0xfa);
}

TEST(C64Test, PetsciiText) {
  EXPECT_EQ(PetsciiToText("A\rB\r"), "A\nB\n");
  EXPECT_EQ(TextToPetscii("A\nB"), "A\rB");
}

}  // namespace
}  // namespace tvx::sim
