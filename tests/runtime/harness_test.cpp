// The whole chain on hand-written programs: ACME source -> .prg -> simulator.
#include "runtime/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvx::harness {
namespace {

// A BASIC line "0 SYS 2061" at $0801 and the machine code right after it.
constexpr const char* kBasicHeader = R"(
*= $0801
        !word basic_end         ; link to the next line
        !word 0                 ; line number
        !byte $9e               ; SYS
        !pet "2061", 0
basic_end
        !word 0                 ; end of program
; $080d
)";

// The message loop leaves on the zero byte before its inx, so X ends as 5, the number of letters,
// and is stored in count. count starts as $ff and result as 0, so the values checked below show
// that the stores happened.
TEST(HarnessTest, HelloPrintsAndStores) {
  RunResult r = RunAsm(std::string(kBasicHeader) + R"(
chrout = $ffd2
start   ldx #0
-       lda message,x
        beq +
        jsr chrout
        inx
        bne -
+       lda #13
        jsr chrout
        lda #$04
        sta result
        lda #$f9
        sta result + 1
        stx count
        rts
message !pet "hello", 0
result  !word 0
count   !byte $ff
)");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.output, "HELLO\n");
  // The header takes 12 bytes, so the code begins at $0801 + 12 = $080d, the 2061 that SYS names.
  EXPECT_EQ(r.startAddress, 0x080d);
  EXPECT_EQ(r.loadAddress, 0x0801);
  ASSERT_TRUE(r.Symbol("result").has_value());
  EXPECT_EQ(r.PeekBytes(static_cast<uint16_t>(*r.Symbol("result")), 2), (std::vector<uint8_t>{0x04, 0xf9}));
  EXPECT_EQ(r.PeekWordSymbol("result"), 0xf904);
  EXPECT_EQ(r.PeekSymbol("count"), 5);
  EXPECT_EQ(r.Symbol("chrout"), 0xffd2);
  EXPECT_EQ(r.assemblerLog, "");
}

TEST(HarnessTest, CyclesOfALoop) {
  RunResult r = RunAsm(R"(
*= $c000
        ldx #10
-       dex
        bne -
        rts
)");
  // The loop lies within one page, so a taken bne costs 3 cycles and not 4; the total is 57.
  ASSERT_TRUE(r.ok()) << r;
  // ldx 2, ten dex 2, nine taken bne 3, one untaken bne 2, rts 6.
  EXPECT_EQ(r.cycles, 2u + 10 * 2 + 9 * 3 + 2 + 6);
  EXPECT_EQ(r.instructions, 1u + 10 + 10 + 1);
  EXPECT_EQ(r.startAddress, 0xc000);
}

TEST(HarnessTest, InputAndRomRoutines) {
  // Reads a line with CHRIN and prints it back through STROUT, after a clear screen.
  RunOptions options;
  // The line feed arrives as 13 and ends the loop with Y = 3; DEF is left unread. The zero stored
  // after the text ends the string for STROUT.
  options.input = "ABC\nDEF";
  RunResult r = RunAsm(R"(
*= $c000
        jsr $e544
        ldy #0
-       jsr $ffcf
        cmp #13
        beq +
        sta buffer,y
        iny
        bne -
+       lda #0
        sta buffer,y
        sty length
        lda #<buffer
        ldy #>buffer
        jsr $ab1e
        rts
length  !byte 0
buffer  !fill 80
)", options);
  ASSERT_TRUE(r.ok()) << r;
  // The literal is split because A, B and C are hex digits and would otherwise be taken into the
  // \x93 escape.
  EXPECT_EQ(r.rawOutput, "\x93" "ABC");
  EXPECT_EQ(r.PeekSymbol("length"), 3);
}

TEST(HarnessTest, SourceWithItsOwnSymbolList) {
  // The list the source asks for must not displace the one the harness reads: value still has to
  // be found as a symbol.
  RunResult r = RunAsm(std::string("!sl \"main.sym\"\n") + kBasicHeader + R"(
        lda #7
        sta value
        rts
value   !byte 0
)");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.assemblerLog, "");
  EXPECT_EQ(r.PeekSymbol("value"), 7);
}

TEST(HarnessTest, Failures) {
  struct Case {
    const char* name;
    std::string source;
    uint64_t maxCycles;
    bool loaded;
    sim::StopReason stop;
    std::string errorPart;
  };
  // A program that is not loaded keeps stop at its initial Running. The brk case reports $c001
  // because the nop fills $c000.
  const std::vector<Case> cases = {
      {"assembler error", "*= $c000\n  lda #\n", sim::kDefaultMaxCycles, false, sim::StopReason::Running,
       "line 2 (Zone <untitled>): No value given."},
      {"brk", "*= $c000\n  nop\n  brk\n", sim::kDefaultMaxCycles, true, sim::StopReason::Brk, "BRK at $c001"},
      {"unhandled rom call", "*= $c000\n  jsr $ffe1\n  rts\n", sim::kDefaultMaxCycles, true, sim::StopReason::Trap,
       "unhandled ROM call at $ffe1"},
      {"cycle limit", "*= $c000\n- jmp -\n", 300, true, sim::StopReason::CycleLimit,
       "cycle limit of 300 reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.maxCycles = c.maxCycles;
    RunResult r = RunAsm(c.source, options);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.loaded, c.loaded);
    EXPECT_EQ(r.stop, c.stop);
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    EXPECT_NE(r.Describe().find(c.errorPart), std::string::npos) << r.Describe();
  }
}

TEST(HarnessTest, RunPrgBytes) {
  // $c000: lda #'A'; jmp $ffd2
  RunResult r = RunPrg({0x00, 0xc0, 0xa9, 0x41, 0x4c, 0xd2, 0xff});
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.output, "A");
  EXPECT_EQ(r.Peek(0xc001), 0x41);

  RunResult bad = RunPrg({0x00});
  EXPECT_FALSE(bad.loaded);
  EXPECT_EQ(bad.error, "program file too short: 1 bytes, need at least 2 for the load address");
}

TEST(HarnessTest, ParseSymbolList) {
  // $fffffffe stays 4294967294 and does not turn into -2, the fractional value is dropped, and a
  // decimal value without a trailing comment is accepted.
  auto symbols = ParseSymbolList("\tvar\t= $813\t; ?\n\tfive\t= $5\n\tneg\t= $fffffffe\t; unused\n"
                                 "\tfl\t= 1.500000\t; unused\n\tdec = 12\n");
  EXPECT_EQ(symbols, (std::map<std::string, long long>{
                         {"var", 0x813}, {"five", 5}, {"neg", 0xfffffffe}, {"dec", 12}}));
}

}  // namespace
}  // namespace tvx::harness
