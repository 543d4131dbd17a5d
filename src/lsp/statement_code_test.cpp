// The cost of generated code: the opcode table checked against the
// simulated CPU, and assembler lines read into bytes and cycles.
#include <gtest/gtest.h>

#include <map>

#include "sim/cpu.h"
#include "util/opcodes6502.h"

namespace tvx {
namespace {

// Each instruction run once by the simulator, with operands that cross no
// page: it takes the table's cycles and moves the program counter by the
// table's length.
TEST(OpcodeTableTest, AgreesWithTheSimulatedCpu) {
  std::map<int, int> seen;
  for (const OpcodeInfo& op : AllOpcodes()) {
    EXPECT_EQ(seen[op.opcode]++, 0) << op.mnemonic << " opcode $" << std::hex << int(op.opcode) << " twice";
    std::string name = op.mnemonic;
    if (name == "brk" || name == "rti" || name == "rts" || name == "jmp" || name == "jsr" ||
        op.mode == AddrMode::Relative) {
      continue;  // they move the program counter elsewhere
    }
    sim::Memory mem;
    mem[0x1000] = op.opcode;  // operand bytes 0: zero page $00, absolute $0000
    sim::Cpu cpu(mem);
    cpu.regs.pc = 0x1000;
    cpu.Run(1);
    EXPECT_EQ(cpu.Cycles(), op.cycles) << name << " mode " << static_cast<int>(op.mode);
    EXPECT_EQ(cpu.regs.pc, 0x1000 + InstructionLength(op.mode)) << name << " mode " << static_cast<int>(op.mode);
  }
  EXPECT_EQ(seen.size(), 151u);
}

TEST(AssemblerLineCostTest, ReadsInstructionsAndData) {
  auto valueOf = [](std::string_view name) -> std::optional<long> {
    if (name == "zp") return 0xfb;
    if (name == "screen") return 0x0400;
    return std::nullopt;
  };
  struct Case {
    const char* line;
    int bytes, cycles;
    bool extra, instruction;
  };
  const Case cases[] = {
      {"\tlda #$07", 2, 2, false, true},
      {"\tsta x", 3, 4, false, true},           // unknown name: absolute
      {"\tsta zp", 2, 3, false, true},          // known below 256: zero page
      {"\tsta zp+1", 2, 3, false, true},
      {"\tlda screen,x", 3, 4, true, true},
      {"\tldx zp,y", 2, 4, false, true},        // ldx has a zero-page,y form
      {"\tlda zp,y", 3, 4, true, true},         // lda has none: absolute,y
      {"\tlda (zp),y", 2, 5, true, true},
      {"\tsta (zp),y", 2, 6, false, true},
      {"\tlda (zp,x)", 2, 6, false, true},
      {"\tjmp (vector)", 3, 5, false, true},
      {"\tbne _I1", 2, 2, true, true},
      {"\tasl", 1, 2, false, true},
      {"\tror a", 1, 2, false, true},
      {"\tLDA #1 ; load", 2, 2, false, true},
      {"_L1 rts", 1, 6, false, true},
      {"_L1", 0, 0, false, false},
      {"x = $fb", 0, 0, false, false},
      {"; a comment", 0, 0, false, false},
      {"x\t!8 $05\t; 5", 1, 0, false, false},  // a variable: its label and one byte
      {"\t!8 $00, $00", 2, 0, false, false},
      {"\t!word 1, 2, 3", 6, 0, false, false},
      {"\t!pet \"HI;\", 13, 0", 5, 0, false, false},
      {"\t!fill 10, 0", 10, 0, false, false},
  };
  for (const Case& c : cases) {
    LineCost cost = AssemblerLineCost(c.line, valueOf);
    EXPECT_EQ(cost.bytes, c.bytes) << c.line;
    EXPECT_EQ(cost.cycles, c.cycles) << c.line;
    EXPECT_EQ(cost.extraCycle, c.extra) << c.line;
    EXPECT_EQ(cost.instruction, c.instruction) << c.line;
  }
}

}  // namespace
}  // namespace tvx
