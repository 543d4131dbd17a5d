// The whole chain on small programs: declarations, assignment and ASB blocks
// that name program variables, compiled, assembled and run.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runtime/run_tvx.h"

namespace tvx::harness {
namespace {

TEST(ChainRuntimeTest, PrintsThroughAsmBlockAndStoresVariables) {
  auto r = RunTvx(
      "#INCLUDE <c64start.tvx>\n"
      "BYTE x = 5\n"
      "WORD w\n"
      "BYTE CONST LETTER = 72\n"
      "BYTE ch\n"
      "w = x\n"
      "ch = LETTER\n"
      "ASM\n"
      "\tlda |ch|\n"
      "\tjsr $ffd2   ; print it\n"
      "\tlda #\"I\"\n"
      "\tjsr $ffd2\n"
      "ENDASM\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.output, "HI");
  EXPECT_EQ(r.PeekWordSymbol("w"), 5);
  EXPECT_EQ(r.PeekSymbol("ch"), 72);
  EXPECT_EQ(r.startAddress, 0x0810);
}

// SYS enters with the status register from $030f, zero after power-on: the
// pushed byte holds only the break and unused bits, the interrupt flag is clear.
TEST(ChainRuntimeTest, StartsWithTheStatusRegisterSysLoads) {
  auto r = RunTvx(
      "#INCLUDE <c64start.tvx>\n"
      "BYTE flags\n"
      "BYTE regs\n"
      "ASM\n"
      "\tphp\n"
      "\tsta |regs|\n"
      "\tpla\n"
      "\tsta |flags|\n"
      "ENDASM\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.PeekSymbol("flags"), 0x30);
  EXPECT_EQ(r.PeekSymbol("regs"), 0);
}

TEST(ChainRuntimeTest, StringPointerAndLabelPointer) {
  auto r = RunTvx(
      "#INCLUDE <c64start.tvx>\n"
      "WORD msg = \"HELLO\"\n"
      "WORD here = @spot\n"
      "ASM\n"
      "\tlda |msg|\n"
      "\tldy |msg|+1\n"
      "\tjsr $ab1e\n"
      "ENDASM\n"
      "LABEL spot\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.output, "HELLO");
  EXPECT_EQ(r.PeekWordSymbol("here"), static_cast<uint16_t>(*r.Symbol("spot")));
}

TEST(ChainRuntimeTest, WordAssignmentsOfEveryShape) {
  auto r = RunTvx(
      "#INCLUDE <c64start.tvx>\n"
      "WORD a = $1234\n"
      "WORD b\n"
      "WORD c\n"
      "WORD d = $ffff\n"
      "BYTE e = 200\n"
      "b = a\n"
      "c = $0101\n"
      "d = e\n"
      "e = a\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.PeekWordSymbol("b"), 0x1234);
  EXPECT_EQ(r.PeekWordSymbol("c"), 0x0101);
  EXPECT_EQ(r.PeekWordSymbol("d"), 200);
  EXPECT_EQ(r.PeekSymbol("e"), 0x34);
}

}  // namespace
}  // namespace tvx::harness

namespace tvx::harness {
namespace {

std::string ReadGolden(const std::string& name) {
  std::ifstream f(std::string(TEVIX_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The golden tour program also has to run: functions, loops, a SWITCH and
// strings in both encodings.
TEST(ChainRuntimeTest, GoldenTourRuns) {
  auto r = RunTvx(ReadGolden("tour.tvx"));
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.rawOutput, "OK\xc4\xcf\xce\xc5");
  EXPECT_EQ(r.PeekWordSymbol("sum"), 55);
  EXPECT_EQ(r.PeekSymbol("total"), 2);
  EXPECT_EQ(r.Peek(0xd020), 2);
}

}  // namespace
}  // namespace tvx::harness
