// Behaviour the functional test image does not pin down: cycle counts, NMOS
// decimal-mode flags, the JMP ($xxff) wrap, stop conditions and traps.
#include "sim/cpu.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tvx::sim {
namespace {

class CpuTest : public ::testing::Test {
 protected:
  // Loads code at org, enters it with a sentinel return address and runs it.
  StopReason Run(uint16_t org, const std::vector<uint8_t>& code, uint64_t maxCycles = 100'000) {
    EXPECT_TRUE(mem_.Load(org, code));
    cpu_.regs.pc = org;
    cpu_.PushReturnSentinel();
    return cpu_.Run(cpu_.Cycles() + maxCycles);
  }

  Memory mem_;
  Cpu cpu_{mem_, CpuOptions{.stopOnBrk = true, .stopOnSelfLoop = true}};
};

struct CycleCase {
  const char* name;
  uint16_t org;
  std::vector<uint8_t> code;  // followed by the RTS that ends the run
  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t p = kFlagU;
  std::vector<std::pair<uint16_t, uint8_t>> pokes;
  uint64_t cycles;  // of the code, without the closing RTS
};

TEST_F(CpuTest, CycleCounts) {
  const std::vector<CycleCase> cases = {
      {"lda abs,x", 0x0200, {0xbd, 0x00, 0x10}, 0x10, 0, kFlagU, {}, 4},
      {"lda abs,x page cross", 0x0200, {0xbd, 0xf0, 0x10}, 0x20, 0, kFlagU, {}, 5},
      {"lda abs,y page cross", 0x0200, {0xb9, 0xf0, 0x10}, 0, 0x20, kFlagU, {}, 5},
      {"ldx abs,y page cross", 0x0200, {0xbe, 0xf0, 0x10}, 0, 0x20, kFlagU, {}, 5},
      {"ldy abs,x page cross", 0x0200, {0xbc, 0xf0, 0x10}, 0x20, 0, kFlagU, {}, 5},
      {"cmp abs,x page cross", 0x0200, {0xdd, 0xff, 0x10}, 0x01, 0, kFlagU, {}, 5},
      {"sta abs,x", 0x0200, {0x9d, 0x00, 0x10}, 0, 0, kFlagU, {}, 5},
      {"sta abs,x page cross", 0x0200, {0x9d, 0xf0, 0x10}, 0x20, 0, kFlagU, {}, 5},
      {"lda (zp),y", 0x0200, {0xb1, 0x10}, 0, 0x01, kFlagU, {{0x10, 0x00}, {0x11, 0x10}}, 5},
      {"lda (zp),y page cross", 0x0200, {0xb1, 0x10}, 0, 0x20, kFlagU, {{0x10, 0xf0}, {0x11, 0x10}}, 6},
      {"sta (zp),y", 0x0200, {0x91, 0x10}, 0, 0, kFlagU, {{0x10, 0x00}, {0x11, 0x10}}, 6},
      {"lda (zp,x)", 0x0200, {0xa1, 0x10}, 0x02, 0, kFlagU, {}, 6},
      {"inc abs,x", 0x0200, {0xfe, 0x00, 0x10}, 0, 0, kFlagU, {}, 7},
      {"asl zp", 0x0200, {0x06, 0x10}, 0, 0, kFlagU, {}, 5},
      {"rol a", 0x0200, {0x2a}, 0, 0, kFlagU, {}, 2},
      {"adc # decimal", 0x0200, {0x69, 0x19}, 0, 0, kFlagU | kFlagD, {}, 2},
      {"pha pla", 0x0200, {0x48, 0x68}, 0, 0, kFlagU, {}, 7},
      {"jmp abs", 0x0200, {0x4c, 0x03, 0x02}, 0, 0, kFlagU, {}, 3},
      {"jmp (ind)", 0x0200, {0x6c, 0x00, 0x03}, 0, 0, kFlagU, {{0x0300, 0x03}, {0x0301, 0x02}}, 5},
      // jsr $0204 reaches an rts that returns to the rts at $0203.
      {"jsr rts", 0x0200, {0x20, 0x04, 0x02, 0x60}, 0, 0, kFlagU, {}, 12},
      {"beq not taken", 0x0200, {0xf0, 0x00}, 0, 0, kFlagU, {}, 2},
      {"beq taken", 0x0200, {0xf0, 0x00}, 0, 0, kFlagU | kFlagZ, {}, 3},
      // beq at $02fd jumps over the nop at $02ff to the rts at $0300.
      {"beq taken page cross", 0x02fd, {0xf0, 0x01, 0xea}, 0, 0, kFlagU | kFlagZ, {}, 4},
      // brk enters the handler at $0300, whose rti returns past the padding byte.
      {"brk rti", 0x0200, {0x00, 0xff}, 0, 0, kFlagU, {{0xfffe, 0x00}, {0xffff, 0x03}, {0x0300, 0x40}}, 13},
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.name);
    mem_.Clear();
    Cpu run(mem_, CpuOptions{});
    for (auto [addr, value] : c.pokes) mem_[addr] = value;
    std::vector<uint8_t> code = c.code;
    code.push_back(0x60);
    ASSERT_TRUE(mem_.Load(c.org, code));
    run.regs.pc = c.org;
    run.regs.x = c.x;
    run.regs.y = c.y;
    run.regs.p = c.p;
    run.PushReturnSentinel();
    ASSERT_EQ(run.Run(1000), StopReason::Returned) << run.StopMessage();
    EXPECT_EQ(run.Cycles() - 6, c.cycles);
  }
}

uint8_t ToBcd(int n) { return static_cast<uint8_t>((n / 10) << 4 | n % 10); }

// SED; CLC or SEC; LDA #a; ADC or SBC #b; RTS. The flags are those after the ADC/SBC.
struct DecimalResult {
  uint8_t a;
  uint8_t flags;
};

DecimalResult RunDecimal(uint8_t opcode, uint8_t a, uint8_t b, bool carry) {
  Memory mem;
  Cpu cpu(mem);
  std::vector<uint8_t> code = {0xf8, static_cast<uint8_t>(carry ? 0x38 : 0x18), 0xa9, a, opcode, b, 0x60};
  EXPECT_TRUE(mem.Load(0x0200, code));
  cpu.regs.pc = 0x0200;
  cpu.PushReturnSentinel();
  EXPECT_EQ(cpu.Run(1000), StopReason::Returned);
  return {cpu.regs.a, cpu.regs.p};
}

TEST(CpuDecimalTest, AdcAndSbcOnValidBcd) {
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 100; ++b) {
      for (int carry = 0; carry < 2; ++carry) {
        SCOPED_TRACE(testing::Message() << a << " and " << b << " carry " << carry);
        int sum = a + b + carry;
        DecimalResult add = RunDecimal(0x69, ToBcd(a), ToBcd(b), carry);
        ASSERT_EQ(add.a, ToBcd(sum % 100));
        ASSERT_EQ(add.flags & kFlagC, sum >= 100 ? kFlagC : 0);
        // NMOS: Z follows the binary sum.
        bool binaryZero = ((ToBcd(a) + ToBcd(b) + carry) & 0xff) == 0;
        ASSERT_EQ(add.flags & kFlagZ, binaryZero ? kFlagZ : 0);

        int diff = a - b - (1 - carry);
        DecimalResult sub = RunDecimal(0xe9, ToBcd(a), ToBcd(b), carry);
        ASSERT_EQ(sub.a, ToBcd((diff + 100) % 100));
        ASSERT_EQ(sub.flags & kFlagC, diff >= 0 ? kFlagC : 0);
        // NMOS: N, V and Z of SBC follow the binary difference.
        int bin = ToBcd(a) - ToBcd(b) - (1 - carry);
        auto bin8 = static_cast<uint8_t>(bin);
        ASSERT_EQ(sub.flags & kFlagN, bin8 & 0x80);
        ASSERT_EQ(sub.flags & kFlagZ, bin8 == 0 ? kFlagZ : 0);
        int signedDiff = static_cast<int8_t>(ToBcd(a)) - static_cast<int8_t>(ToBcd(b)) - (1 - carry);
        ASSERT_EQ(sub.flags & kFlagV, signedDiff < -128 || signedDiff > 127 ? kFlagV : 0);
      }
    }
  }
}

TEST(CpuDecimalTest, AdcNegativeAndOverflowFromAdjustedLowDigit) {
  // $99 + $01 = $00 with carry; N from the half-adjusted $a0, Z from binary $9a.
  DecimalResult r = RunDecimal(0x69, 0x99, 0x01, false);
  EXPECT_EQ(r.a, 0x00);
  EXPECT_EQ(r.flags & (kFlagN | kFlagV | kFlagZ | kFlagC), kFlagN | kFlagC);
  // $79 + $00 + carry = $80: two positives make a negative, so V is set.
  r = RunDecimal(0x69, 0x79, 0x00, true);
  EXPECT_EQ(r.a, 0x80);
  EXPECT_EQ(r.flags & (kFlagN | kFlagV | kFlagZ | kFlagC), kFlagN | kFlagV);
}

TEST_F(CpuTest, JmpIndirectWrapsWithinPage) {
  // jmp ($10ff) takes the low byte from $10ff and the high byte from $1000.
  mem_[0x10ff] = 0x50;
  mem_[0x1000] = 0x04;
  mem_[0x1100] = 0x07;
  ASSERT_TRUE(mem_.Load(0x0450, std::vector<uint8_t>{0xa9, 0x01, 0x60}));  // lda #1; rts
  ASSERT_TRUE(mem_.Load(0x0750, std::vector<uint8_t>{0xa9, 0x02, 0x60}));  // lda #2; rts
  ASSERT_EQ(Run(0x0200, {0x6c, 0xff, 0x10}), StopReason::Returned) << cpu_.StopMessage();
  EXPECT_EQ(cpu_.regs.a, 0x01);
}

TEST_F(CpuTest, StatusPushedWithBreakBitWhichPullIgnores) {
  // lda #$ff; pha; plp; rts
  ASSERT_EQ(Run(0x0200, {0xa9, 0xff, 0x48, 0x28, 0x60}), StopReason::Returned);
  EXPECT_EQ(cpu_.regs.p, 0xff & ~kFlagB);
  // lda #0; pha; plp; php; pla; sta $10; rts
  ASSERT_EQ(Run(0x0300, {0xa9, 0x00, 0x48, 0x28, 0x08, 0x68, 0x85, 0x10, 0x60}), StopReason::Returned);
  EXPECT_EQ(mem_[0x10], kFlagB | kFlagU);
}

TEST_F(CpuTest, ZeroPageIndexingWraps) {
  // ldx #$10; lda $f8,x (reads $08); sta $20; ldy #1; lda ($ff),y (pointer at $ff/$00); rts
  mem_[0x08] = 0x42;
  mem_[0xff] = 0x00;
  mem_[0x00] = 0x30;
  mem_[0x3001] = 0x24;
  ASSERT_EQ(Run(0x0200, {0xa2, 0x10, 0xb5, 0xf8, 0x85, 0x20, 0xa0, 0x01, 0xb1, 0xff, 0x60}),
            StopReason::Returned);
  EXPECT_EQ(mem_[0x20], 0x42);
  EXPECT_EQ(cpu_.regs.a, 0x24);
}

TEST_F(CpuTest, StopConditions) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    StopReason reason;
    std::string message;
    uint16_t pc;
  };
  const std::vector<Case> cases = {
      {"undocumented", {0xea, 0x02}, StopReason::Undocumented, "undocumented opcode $02 at $0201", 0x0201},
      {"undocumented nop", {0x1a}, StopReason::Undocumented, "undocumented opcode $1a at $0200", 0x0200},
      {"brk", {0xea, 0x00}, StopReason::Brk, "BRK at $0201", 0x0201},
      {"jmp to itself", {0x4c, 0x00, 0x02}, StopReason::SelfLoop, "stuck in a loop to itself at $0200", 0x0200},
      {"branch to itself", {0xa9, 0x01, 0xd0, 0xfe}, StopReason::SelfLoop,
       "stuck in a loop to itself at $0202", 0x0202},
      {"return", {0xa9, 0x01, 0x60}, StopReason::Returned, "", 0x0202},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mem_.Clear();
    Cpu run(mem_, CpuOptions{.stopOnBrk = true, .stopOnSelfLoop = true});
    ASSERT_TRUE(mem_.Load(0x0200, c.code));
    run.regs.pc = 0x0200;
    run.PushReturnSentinel();
    EXPECT_EQ(run.Run(1000), c.reason);
    EXPECT_EQ(run.StopMessage(), c.message);
    EXPECT_EQ(run.StopPc(), c.pc);
  }
}

TEST_F(CpuTest, CycleLimitStopsEndlessLoop) {
  Cpu run(mem_, CpuOptions{});
  ASSERT_TRUE(mem_.Load(0x0200, std::vector<uint8_t>{0x4c, 0x00, 0x02}));
  run.regs.pc = 0x0200;
  EXPECT_EQ(run.Run(1000), StopReason::CycleLimit);
  EXPECT_EQ(run.StopMessage(), "cycle limit of 1000 reached");
  EXPECT_GE(run.Cycles(), 1000u);
  EXPECT_LT(run.Cycles(), 1003u);
  // The limit is a total: running on continues from where it stopped.
  EXPECT_EQ(run.Run(2000), StopReason::CycleLimit);
  EXPECT_GE(run.Cycles(), 2000u);
}

TEST_F(CpuTest, SentinelOnlyStopsAtItsOwnDepth) {
  // A subroutine that returns normally and one that drops its return address
  // and returns to the top level's caller.
  // jsr $0210; inx; jsr $0220; inx; rts / $0210: inx; rts / $0220: pla; pla; rts
  ASSERT_TRUE(mem_.Load(0x0210, std::vector<uint8_t>{0xe8, 0x60}));
  ASSERT_TRUE(mem_.Load(0x0220, std::vector<uint8_t>{0x68, 0x68, 0x60}));
  ASSERT_EQ(Run(0x0200, {0x20, 0x10, 0x02, 0xe8, 0x20, 0x20, 0x02, 0xe8, 0x60}), StopReason::Returned);
  EXPECT_EQ(cpu_.regs.x, 2);
  EXPECT_EQ(cpu_.StopPc(), 0x0222);
}

class RecordingTraps : public TrapHandler {
 public:
  TrapAction OnTrap(Cpu& cpu) override {
    calls.push_back(cpu.regs.pc);
    if (cpu.regs.pc == 0xc000) {
      cpu.regs.a = static_cast<uint8_t>(cpu.regs.a + 1);
      return TrapAction::Return;
    }
    if (cpu.regs.pc >= 0xc010 && cpu.regs.pc < 0xc020) return TrapAction::Execute;
    cpu.StopByTrap("no routine here");
    return TrapAction::Stop;
  }
  std::vector<uint16_t> calls;
};

TEST_F(CpuTest, TrapPages) {
  RecordingTraps traps;
  cpu_.SetTrapPages(0xc0, 0xc0, &traps);
  // $c010 holds real code: ldx #7; jmp $c020 (which the handler refuses).
  ASSERT_TRUE(mem_.Load(0xc010, std::vector<uint8_t>{0xa2, 0x07, 0x4c, 0x20, 0xc0}));
  // lda #1; jsr $c000; jsr $c000; jsr $c010
  ASSERT_EQ(Run(0x0200, {0xa9, 0x01, 0x20, 0x00, 0xc0, 0x20, 0x00, 0xc0, 0x20, 0x10, 0xc0}), StopReason::Trap);
  EXPECT_EQ(cpu_.StopMessage(), "no routine here");
  EXPECT_EQ(cpu_.StopPc(), 0xc020);
  EXPECT_EQ(cpu_.regs.a, 3);
  EXPECT_EQ(cpu_.regs.x, 7);
  // Execute lets the instructions on the page run, each consulting the handler.
  EXPECT_EQ(traps.calls, (std::vector<uint16_t>{0xc000, 0xc000, 0xc010, 0xc012, 0xc020}));
}

// Records every access to its page; reads give the low address byte xor $a5.
struct RecordingIo : IoHandler {
  uint8_t IoRead(uint16_t addr, uint64_t cycle) override {
    log.push_back(fmt::format("r {:04x} @{}", addr, cycle));
    return static_cast<uint8_t>((addr & 0xff) ^ 0xa5);
  }
  void IoWrite(uint16_t addr, uint8_t value, uint64_t cycle) override {
    log.push_back(fmt::format("w {:04x}={:02x} @{}", addr, value, cycle));
  }
  std::vector<std::string> log;
};

TEST_F(CpuTest, IoPagesSeeEveryAbsoluteAndIndirectAccess) {
  RecordingIo io;
  cpu_.SetIoPages(0xd0, 0xd0, &io);
  mem_[0x10] = 0x20, mem_[0x11] = 0xd0;  // ($10) -> $d020
  mem_[0x20] = 0x30, mem_[0x21] = 0xd0;  // ($1f,x) with x = 1 -> $d030
  ASSERT_EQ(Run(0x0200, {0xa2, 0x01,         // ldx #1
                         0xa0, 0x02,         // ldy #2
                         0xad, 0x10, 0xd0,   // lda $d010
                         0x8d, 0x11, 0xd0,   // sta $d011
                         0xbd, 0x10, 0xd0,   // lda $d010,x
                         0xb9, 0x10, 0xd0,   // lda $d010,y
                         0xb1, 0x10,         // lda ($10),y
                         0x91, 0x10,         // sta ($10),y
                         0xa1, 0x1f,         // lda ($1f,x)
                         0xee, 0x40, 0xd0,   // inc $d040
                         0x2c, 0x50, 0xd0,   // bit $d050
                         0xae, 0x60, 0xd0,   // ldx $d060
                         0xac, 0x61, 0xd0,   // ldy $d061
                         0xec, 0x62, 0xd0,   // cpx $d062
                         0xcc, 0x63, 0xd0,   // cpy $d063
                         0x8e, 0x64, 0xd0,   // stx $d064
                         0x8c, 0x65, 0xd0,   // sty $d065
                         0x85, 0xd0,         // sta $d0 (zero page, not I/O)
                         0xad, 0x00, 0xcf,   // lda $cf00 (the page below)
                         0x60}),
            StopReason::Returned);
  EXPECT_EQ(io.log, (std::vector<std::string>{
                        "r d010 @8", "w d011=b5 @12", "r d011 @16", "r d012 @20", "r d022 @25", "w d022=87 @31",
                        "r d030 @37", "r d040 @43", "w d040=e6 @43", "r d050 @47", "r d060 @51", "r d061 @55",
                        "r d062 @59", "r d063 @63", "w d064=c5 @67", "w d065=c4 @71"}));
  EXPECT_EQ(mem_[0xd0], 0x95);
  EXPECT_EQ(mem_[0xd011], 0x00);  // memory under the I/O page is untouched

  // Cleared again, the page is memory.
  cpu_.SetIoPages(0xd0, 0xd0, nullptr);
  io.log.clear();
  ASSERT_EQ(Run(0x0300, {0xa9, 0x42, 0x8d, 0x11, 0xd0, 0x60}), StopReason::Returned);
  EXPECT_TRUE(io.log.empty());
  EXPECT_EQ(mem_[0xd011], 0x42);
}

// An I/O access hands the instruction back to Run(), which executes it again
// with the handlers: a trap page's handler must still be asked once per
// instruction, and the cycle limit must stop where it would without I/O.
TEST_F(CpuTest, IoAccessOnAnExecutedTrapPageAndAtTheCycleLimit) {
  RecordingTraps traps;
  RecordingIo io;
  cpu_.SetTrapPages(0xc0, 0xc0, &traps);
  cpu_.SetIoPages(0xd0, 0xd0, &io);
  // $c010: lda $d001; sta $d002; jmp $c020 (refused by the handler)
  ASSERT_TRUE(mem_.Load(0xc010, std::vector<uint8_t>{0xad, 0x01, 0xd0, 0x8d, 0x02, 0xd0, 0x4c, 0x20, 0xc0}));
  ASSERT_EQ(Run(0x0200, {0x20, 0x10, 0xc0}), StopReason::Trap);
  EXPECT_EQ(traps.calls, (std::vector<uint16_t>{0xc010, 0xc013, 0xc016, 0xc020}));
  EXPECT_EQ(io.log, (std::vector<std::string>{"r d001 @10", "w d002=a4 @14"}));
  EXPECT_EQ(cpu_.Cycles(), 17u);
  EXPECT_EQ(cpu_.Instructions(), 4u);

  // A limit reached by the instruction that touched I/O stops right after it.
  cpu_.SetTrapPages(0xc0, 0xc0, nullptr);
  io.log.clear();
  const uint64_t start = cpu_.Cycles();
  // lda $d003; lda $d004; rts
  ASSERT_EQ(Run(0x0300, {0xad, 0x03, 0xd0, 0xad, 0x04, 0xd0, 0x60}, 3), StopReason::CycleLimit);
  EXPECT_EQ(cpu_.Cycles() - start, 4u);
  EXPECT_EQ(cpu_.regs.pc, 0x0303);
  EXPECT_EQ(io.log, (std::vector<std::string>{fmt::format("r d003 @{}", start + 4)}));
}

}  // namespace
}  // namespace tvx::sim
