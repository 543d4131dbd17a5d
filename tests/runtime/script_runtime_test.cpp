// Scripts that generate code and data, run in the simulator.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/run_tvx.h"

namespace tvx::harness {
namespace {

// A SCRIPT block makes a 256-byte sine table with math.sin; the program
// reads it through an ASM block and copies entries to $c000.
TEST(ScriptRuntimeTest, SineTableFromScript) {
  auto r = RunTvx(
      "#INCLUDE <c64start.tvx>\n"
      "GOTO start\n"
      "LABEL sintab\n"
      "SCRIPT\n"
      "vals = [int(math.floor(127.5 + 127.5 * math.sin(2 * math.pi * i / 256))) for i in range(256)]\n"
      "for row in range(16):\n"
      "    print(\"\\t!8 \" + \", \".join([str(v) for v in vals[row * 16:row * 16 + 16]]))\n"
      "ENDSCRIPT\n"
      "LABEL start\n"
      "ASM\n"
      "\tldx #0\n"
      "copy\tlda sintab,x\n"
      "\tsta $c000,x\n"
      "\tinx\n"
      "\tbne copy\n"
      "ENDASM\n");
  ASSERT_TRUE(r.ok()) << r;
  for (int i = 0; i < 256; ++i) {
    int want = static_cast<int>(std::floor(127.5 + 127.5 * std::sin(2 * M_PI * i / 256)));
    EXPECT_EQ(r.Peek(static_cast<uint16_t>(0xc000 + i)), want) << "entry " << i;
  }
}

// A macro unrolls a loop that adds a value n times; a library helper used
// by the macro and by a later block gives the low and high bytes.
TEST(ScriptRuntimeTest, MacroUnrollsWithLibraryHelpers) {
  auto r = RunTvx(
      "#INCLUDE <c64start.tvx>\n"
      "WORD acc\n"
      "BYTE CONST STEP = 7\n"
      "SCRIPT LIBRARY\n"
      "def lo(x):\n"
      "    return x % 256\n"
      "def hi(x):\n"
      "    return x // 256\n"
      "ENDSCRIPT\n"
      "SCRIPT MACRO addtimes(var, n, v)\n"
      "for i in range(n):\n"
      "    print(\"\\tclc\")\n"
      "    print(\"\\tlda |%s|\" % var)\n"
      "    print(\"\\tadc #%d\" % lo(v))\n"
      "    print(\"\\tsta |%s|\" % var)\n"
      "    print(\"\\tlda |%s|+1\" % var)\n"
      "    print(\"\\tadc #%d\" % hi(v))\n"
      "    print(\"\\tsta |%s|+1\" % var)\n"
      "ENDSCRIPT\n"
      "acc = 0\n"
      "@addtimes(acc, 5, STEP*40)\n"
      "ASM\n"
      "\t|@addtimes(acc, 2, 1)|\n"
      "ENDASM\n"
      "SCRIPT\n"
      "print(\"\\tlda #%d\" % lo(1000))\n"
      "print(\"\\tsta $c000\")\n"
      "print(\"\\tlda #%d\" % hi(1000))\n"
      "print(\"\\tsta $c001\")\n"
      "ENDSCRIPT\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.PeekWordSymbol("acc"), 5 * 280 + 2);
  EXPECT_EQ(r.PeekWord(0xc000), 1000);
}

}  // namespace
}  // namespace tvx::harness
