// GOSUB and SUBEND: target forms, register passing, the immutable-code
// pragma and the error table; the check emitted with GOTO through a word
// variable.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/testing.h"

namespace tvx {
namespace {

using testing::CompileProgram;
using testing::CompileSourceLines;
using testing::LastStatementCode;

const char* kDecls =
    "BYTE c\n"
    "BYTE lo\n"
    "BYTE hi\n"
    "WORD w\n"
    "WORD x16\n"
    "WORD y16\n"
    "WORD vec\n"
    "BYTE bv\n"
    "WORD CONST ROUTINE = $C000\n";

TEST(GosubTest, TargetsAndRegisterPassing) {
  struct Case {
    const char* stmt;
    std::vector<std::string> want;
  } cases[] = {
      {"GOSUB $FFD2", {"\tjsr 65490"}},
      {"GOSUB ROUTINE", {"\tjsr 49152"}},
      {"gosub chrout", {"\tjsr chrout"}},
      {"GOSUB chrout PASSING c AS ACC", {"\tlda c", "\tjsr chrout", "\tsta c"}},
      {"GOSUB sub PASSING lo AS YREG hi AS XREG", {"\tldx hi", "\tldy lo", "\tjsr sub", "\tstx hi", "\tsty lo"}},
      {"GOSUB sub passing lo as yreg hi as xreg c as acc",
       {"\tlda c", "\tldx hi", "\tldy lo", "\tjsr sub", "\tsta c", "\tstx hi", "\tsty lo"}},
      {"GOSUB sub PASSING w AS ACC", {"\tlda w", "\tjsr sub", "\tsta w", "\tlda #0", "\tsta w+1"}},
      {"GOSUB 4096 PASSING y16 AS YREG x16 AS XREG w AS ACC",
       {"\tlda w", "\tldx x16", "\tldy y16", "\tjsr 4096", "\tsta w", "\tlda #0", "\tsta w+1", "\tstx x16",
        "\tldx #0", "\tstx x16+1", "\tsty y16", "\tldy #0", "\tsty y16+1"}},
      {"GOSUB vec", {"\tlda vec", "\tsta _L1+1", "\tlda vec+1", "\tsta _L1+2", "_L1", "\tjsr $0000"}},
      {"GOSUB bv", {"\tlda bv", "\tsta _L1+1", "_L1", "\tjsr $0000"}},
      {"GOSUB vec PASSING c AS ACC",
       {"\tlda vec", "\tsta _L1+1", "\tlda vec+1", "\tsta _L1+2", "\tlda c", "_L1", "\tjsr $0000", "\tsta c"}},
      {"SUBEND", {"\trts"}},
      {"exit", {"\trts"}},
  };
  for (const auto& c : cases) {
    auto o = CompileSourceLines(std::string(kDecls) + c.stmt);
    ASSERT_TRUE(o.ok) << c.stmt << ": " << o.err;
    EXPECT_EQ(LastStatementCode(o.lines), c.want) << c.stmt;
  }
}

TEST(GosubTest, LabelsFollowEarlierLabels) {
  auto o = CompileSourceLines(std::string(kDecls) + "GOSUB vec\nGOSUB sub\nGOSUB bv");
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(LastStatementCode(o.lines),
            (std::vector<std::string>{"\tlda bv", "\tsta _L2+1", "_L2", "\tjsr $0000"}));
}

TEST(GosubTest, Errors) {
  struct Case {
    const char* stmt;
    const char* want;
  } cases[] = {
      {"GOSUB", "GOSUB: expected 2, 6, 9, or 12 parameters, got 1"},
      {"GOSUB sub PASSING c AS ACC lo", "GOSUB: expected 2, 6, 9, or 12 parameters, got 7"},
      {"GOSUB sub PASSING c", "GOSUB: expected 2, 6, 9, or 12 parameters, got 4"},
      {"GOSUB sub WITH c AS ACC", "GOSUB: parameter #3 must be 'PASSING', got \"WITH\""},
      {"GOSUB sub PASSING c TO ACC", "GOSUB: expected 'AS', got \"TO\""},
      {"GOSUB sub PASSING c AS acc lo to XREG", "GOSUB: expected 'AS', got \"to\""},
      {"GOSUB sub PASSING c AS zreg", "GOSUB: register must be ACC, XREG, or YREG, got \"zreg\""},
      {"GOSUB sub PASSING nope AS xreg", "GOSUB: unknown variable \"nope\" for register XREG"},
      {"GOSUB sub PASSING c AS ACC lo AS ACC", "GOSUB: ACC already assigned"},
      {"GOSUB sub PASSING c AS XREG lo AS xreg", "GOSUB: XREG already assigned"},
      {"GOSUB sub PASSING c AS YREG lo AS XREG hi AS YREG", "GOSUB: YREG already assigned"},
      {"EXIT now", "SUBEND: no parameters allowed"},
      {"SUBEND 1", "SUBEND: no parameters allowed"},
  };
  for (const auto& c : cases) {
    auto o = CompileSourceLines(std::string(kDecls) + c.stmt);
    ASSERT_FALSE(o.ok) << c.stmt;
    EXPECT_NE(o.err.find("Error: " + std::string(c.want) + "\n"), std::string::npos)
        << c.stmt << "\nstderr was:\n" << o.err;
  }
}

TEST(GosubTest, ImmutableCodePragmaForbidsVariableTargets) {
  const std::string msg =
      "Error: GOSUB: USE_IMMUTABLE_CODE pragma set but variable target requires self-modifying code\n";
  for (const char* target : {"vec", "bv"}) {
    auto on = CompileProgram(std::string(kDecls) + "#PRAGMA _P_USE_IMMUTABLE_CODE 1\nGOSUB " + target + "\n");
    ASSERT_FALSE(on.ok) << target;
    EXPECT_NE(on.err.find(msg), std::string::npos) << on.err;
    auto off = CompileProgram(std::string(kDecls) + "#PRAGMA _P_USE_IMMUTABLE_CODE 0\nGOSUB " + target + "\n");
    EXPECT_TRUE(off.ok) << off.err;
  }
  for (const char* target : {"sub", "$FFD2"}) {
    auto o = CompileProgram(std::string(kDecls) + "#PRAGMA _P_USE_IMMUTABLE_CODE 1\nGOSUB " + target + "\n");
    EXPECT_TRUE(o.ok) << target << ": " << o.err;
  }
}

// An indirect jump through a vector at $xxFF reads the vector's high byte
// from $xx00; GOTO emits an assembler check next to the jump.
TEST(GotoTest, WordVariableJumpCarriesVectorCheck) {
  auto o = CompileSourceLines("FUNC f\nWORD v\nGOTO v\nFEND");
  ASSERT_TRUE(o.ok) << o.err;
  auto code = testing::MainCode(o.lines);
  auto it = std::find(code.begin(), code.end(), "\tjmp (f_v)");
  ASSERT_NE(it, code.end());
  ASSERT_NE(it + 1, code.end());
  EXPECT_EQ(*(it + 1),
            "\t!ifdef f_v { !if (f_v & $ff) = $ff { !error \"GOTO f_v: the word variable lies at a $xxFF address, "
            "where jmp (f_v) would read the high byte of its target from $xx00; move the variable\" } }");
}

}  // namespace
}  // namespace tvx
