// End-of-compilation analyses seen from whole programs: the overlap report,
// never-called warnings and the removal of unused functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "commands/testing.h"

namespace tvx {
namespace {

using testing::CompileProgram;
using testing::MainCode;
using Lines = std::vector<std::string>;

// Messages name the temporary source file by its full path; keep the base name.
std::string ShortPaths(const std::string& text) {
  static const std::regex kPath(R"([^\s:]*[/\\](test\.tvx))");
  return std::regex_replace(text, kPath, "$1");
}

std::string Report(const std::vector<std::pair<const char*, int>>& addrs) {
  std::string s = "\nWarning: Detected overlapping absolute addresses in function call chains:\n\n";
  for (const auto& [line, n] : addrs) {
    s += std::string("  Address ") + line + "\n";
    s += "    " + std::to_string(n) + " function(s) share this address in overlapping call chains\n\n";
  }
  return s + "  These conflicts may cause data corruption when functions are active simultaneously.\n\n";
}

TEST(FuncAnalysisTest, OverlapReport) {
  struct Case {
    const char* name;
    std::string src;
    std::string want;  // all of standard error
  } cases[] = {
      {"callee shares an address", "FUNC g\nBYTE u @ $FB\nFEND\nFUNC f\nBYTE t @ $FB\ng\nFEND\nf\n",
       Report({{"$00FB used by: f, g", 2}})},
      {"siblings called from the top level",
       "FUNC g\nBYTE u @ $FB\nFEND\nFUNC f\nBYTE t @ $FB\nFEND\nf\ng\n", ""},
      {"indirect through a function without addresses",
       "FUNC h\nBYTE x @ $02\nFEND\nFUNC g\nh\nFEND\nFUNC f({BYTE y @ 2})\ng\nFEND\nf(1)\n",
       Report({{"$0002 used by: f, h", 2}})},
      {"word meets byte at its high address",
       "FUNC g\nBYTE u @ $FC\nFEND\nFUNC f\nWORD t @ $FB\ng\nFEND\nf\n", Report({{"$00FC used by: f, g", 2}})},
      {"self recursion", "FUNC r({BYTE n @ $C000})\nr(1)\nFEND\nr(2)\n", Report({{"$C000 used by: r", 1}})},
      {"global absolute parameter",
       "BYTE zp @ $FD\nFUNC g(zp)\nFEND\nFUNC f\nBYTE t @ $FD\ng(1)\nFEND\nf\n",
       Report({{"$00FD used by: f, g", 2}})},
      {"several addresses in ascending order",
       "FUNC g\nBYTE a @ $90\nBYTE b @ $10\nWORD c @ $1000\nFEND\n"
       "FUNC f\nBYTE a @ $1001\nBYTE b @ $90\nBYTE c @ $10\ng\nFEND\nf\n",
       Report({{"$0010 used by: f, g", 2}, {"$0090 used by: f, g", 2}, {"$1001 used by: f, g", 2}})},
  };
  for (const auto& c : cases) {
    auto o = CompileProgram(c.src);
    ASSERT_TRUE(o.ok) << c.name << ": " << o.err;
    EXPECT_EQ(o.err, c.want) << c.name;
  }
}

TEST(FuncAnalysisTest, NeverCalledWarnings) {
  auto o = CompileProgram(
      "FUNC plain\n"                    // 1: warned
      "FEND\n"                          // 2
      "FUNC a\n"                        // 3: group with only b called
      "FUNC b\n"                        // 4
      "FEND\n"                          // 5
      "#PRAGMA _P_IGNORE_UNUSED 1\n"    // 6
      "FUNC quiet\n"                    // 7: ignore pragma
      "FEND\n"                          // 8
      "#PRAGMA _P_IGNORE_UNUSED 0\n"    // 9
      "FUNC loud\n"                     // 10: "0" is off
      "FEND\n"                          // 11
      "b\n");
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(ShortPaths(o.err),
            "test.tvx:1: warning: function 'plain' declared but never called\n"
            "test.tvx:10: warning: function 'loud' declared but never called\n");
  EXPECT_EQ(o.out, "");
}

TEST(FuncAnalysisTest, RemovalOfUnusedFunctionsAndGroups) {
  auto o = CompileProgram(
      "FUNC helper\n"                  // 1: called only from a removed function
      "FEND\n"                         // 2
      "#PRAGMA _P_REMOVE_UNUSED 1\n"   // 3
      "FUNC gone({BYTE a})\n"          // 4
      "BYTE loc\n"                     // 5
      "helper\n"                       // 6
      "FEND\n"                         // 7
      "FUNC ga\n"                      // 8: a group of three, removed as a whole
      "WORD gl = \"TEXT\"\n"           // 9
      "FUNC gb({BYTE p @ $FB})\n"      // 10
      "FUNC gc\n"                      // 11
      "FEND\n"                         // 12
      "FUNC kept\n"                    // 13: called
      "FEND\n"                         // 14
      "kept\n");                       // 15
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.out,
            "info:test.tvx:4:FUNC gone removed.\n"
            "info:test.tvx:8:FUNC ga removed.\n"
            "info:test.tvx:10:FUNC gb removed.\n"
            "info:test.tvx:11:FUNC gc removed.\n");
  EXPECT_EQ(o.err, "") << "no never-called and no never-used warnings";
  Lines main = {
      "; FUNC helper", "; @@FUNC_BEGIN helper", "helper",        "; FEND",   "\trts", "; @@FUNC_END helper",
      "; FUNC gone({BYTE a})",  // the echo comment stays
      "; FUNC ga",
      "; FUNC kept",   "; @@FUNC_BEGIN kept",   "kept",          "; FEND",   "\trts", "; @@FUNC_END kept",
      "; kept",        "  jsr kept",
  };
  EXPECT_EQ(MainCode(o.lines), main);
  // Locals of removed functions are left out of every data section.
  for (const auto& l : o.lines) {
    EXPECT_EQ(l.find("gone_"), std::string::npos) << l;
    EXPECT_EQ(l.find("ga_"), std::string::npos) << l;
    EXPECT_EQ(l.find("gb_"), std::string::npos) << l;
  }
  EXPECT_EQ(std::count(o.lines.begin(), o.lines.end(), ";Variables (from tevix)"), 0);
  EXPECT_EQ(std::count(o.lines.begin(), o.lines.end(), ";Absolute variable definitions (from tevix)"), 0);
}

TEST(FuncAnalysisTest, GroupWithPragmaOnOneMemberStays) {
  auto o = CompileProgram(
      "#PRAGMA _P_REMOVE_UNUSED 1\n"  // 1
      "FUNC a\n"                      // 2
      "BYTE x\n"                      // 3
      "#PRAGMA _P_REMOVE_UNUSED\n"    // 4: an empty value is off
      "FUNC b\n"                      // 5
      "BYTE y\n"                      // 6
      "FEND\n"                        // 7
      "BYTE z\n");                    // 8
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.out, "");
  // b is warned about, a is not; the locals of both are exempt, the global is not.
  EXPECT_EQ(ShortPaths(o.err),
            "test.tvx:8: warning: variable 'z' declared but never used\n"
            "test.tvx:5: warning: function 'b' declared but never called\n");
  Lines main = MainCode(o.lines);
  EXPECT_NE(std::find(main.begin(), main.end(), "; @@FUNC_END b"), main.end());
  EXPECT_NE(std::find(o.lines.begin(), o.lines.end(), "a_x\t!8 $00\t; 0"), o.lines.end());
}

}  // namespace
}  // namespace tvx
