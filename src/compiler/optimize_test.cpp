// -O through the compiler: which code the optimizer may change, and that
// the changed lines keep their source lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/testing.h"

namespace tvx {
namespace {

using testing::CompileProgram;
using testing::MainCode;

std::vector<std::string> MainCode(const std::string& source, bool optimize) {
  auto o = CompileProgram(source, "test.tvx", optimize);
  EXPECT_TRUE(o.ok) << o.error << o.err;
  return MainCode(o.lines);
}

// The lines after the last comment that echoes `statement`, up to the next
// comment line.
std::vector<std::string> CodeOf(const std::vector<std::string>& lines, const std::string& statement) {
  auto last = std::find(lines.rbegin(), lines.rend(), "; " + statement);
  std::vector<std::string> out;
  if (last == lines.rend()) return {"(no " + statement + ")"};
  auto it = last.base() - 1;
  for (++it; it != lines.end() && (*it)[0] != ';'; ++it) out.push_back(*it);
  return out;
}

const char* kVars = "#INCLUDE <c64start.tvx>\nBYTE f\nBYTE g\n";

TEST(OptimizeCompile, StatementsAreOptimizedAndAsmIsNot) {
  std::string src = std::string(kVars) + "f = g\nIF f = 1\n  g = 2\nENDIF\nf = g\nASM\n\tlda g\n\tlda g\nENDASM\n";
  auto plain = MainCode(src, false);
  auto opt = MainCode(src, true);
  EXPECT_EQ(CodeOf(plain, "IF f = 1"), (std::vector<std::string>{"\tlda f", "\tcmp #$01", "\tbne _I1"}));
  EXPECT_EQ(CodeOf(opt, "IF f = 1"), (std::vector<std::string>{"\tcmp #$01", "\tbne _I1"}));
  EXPECT_EQ(CodeOf(opt, "ASM"), (std::vector<std::string>{"\tlda g", "\tlda g"}));
}

TEST(OptimizeCompile, PragmaKeepsCodeAsWritten) {
  std::string src = std::string(kVars) +
                    "#PRAGMA _P_OPTIMIZE 0\nf = g\nIF f = 1\n  g = 2\nENDIF\n"
                    "#PRAGMA _P_OPTIMIZE 1\ng = f\nIF g = 3\n  g = 2\nENDIF\n";
  auto opt = MainCode(src, true);
  EXPECT_EQ(CodeOf(opt, "IF f = 1"), (std::vector<std::string>{"\tlda f", "\tcmp #$01", "\tbne _I1"}));
  EXPECT_EQ(CodeOf(opt, "IF g = 3"), (std::vector<std::string>{"\tcmp #$03", "\tbne _I2"}));
}

TEST(OptimizeCompile, LabelStatementIsABarrier) {
  std::string src = std::string(kVars) + "f = g\nLABEL again\nIF f = 1\n  g = 2\nENDIF\n";
  EXPECT_EQ(CodeOf(MainCode(src, true), "IF f = 1"), (std::vector<std::string>{"\tlda f", "\tcmp #$01", "\tbne _I1"}));
}

TEST(OptimizeCompile, ShortenedBranchKeepsItsSourceLine) {
  std::string src = std::string(kVars) + "#PRAGMA _P_USE_LONG_JUMP 1\nIF f = 1\n  g = 2\nENDIF\n";
  auto o = CompileProgram(src, "test.tvx", true);
  ASSERT_TRUE(o.ok) << o.err;
  auto it = std::find(o.lines.begin(), o.lines.end(), "\tbne _I1");
  ASSERT_NE(it, o.lines.end()) << "no short branch";
  EXPECT_EQ(std::count(o.lines.begin(), o.lines.end(), "\tjmp _I1"), 0);
  EXPECT_EQ(o.origins[static_cast<size_t>(it - o.lines.begin())].second, "IF f = 1");
}

}  // namespace
}  // namespace tvx
