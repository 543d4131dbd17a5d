// The debug information of a real build: the addresses it gives are the
// ones the program uses, checked by running the program in the simulator.
#include <gtest/gtest.h>

#include "debug/debug_info.h"
#include "driver/acme.h"
#include "driver/build.h"
#include "driver/test_util.h"
#include "sim/prg.h"
#include "sim/runner.h"

namespace tvx {
namespace {

constexpr const char *kProgram = R"(#INCLUDE <c64start.tvx>
#INCLUDE <cbmiolib.tvx>
BYTE g = 3
WORD total = 0
BYTE i = 0
BYTE CONST LIMIT = 5
GOTO main
FUNC add ( {BYTE a} {BYTE b} out:{WORD r} )
  BYTE tmp = 0
  tmp = a
  tmp = tmp + b
  r = tmp
FEND
FUNC loop
  FOR i = 1 TO LIMIT
    add(i, g, total)
  NEXT
FEND
LABEL main
loop
lib_cbmio_print("DONE")
SUBEND
)";

const debug::DebugSymbol *FindSymbol(const debug::DebugInfo &info, const std::string &fullName) {
  for (const auto &s : info.symbols) {
    if (s.fullName == fullName) return &s;
  }
  return nullptr;
}

const debug::DebugFunction *FindFunction(const debug::DebugInfo &info, const std::string &name) {
  for (const auto &f : info.functions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Builds program as t.tvx in dir into t.prg with its debug information in
// t.json, and reads that back.
Result<debug::DebugInfo> BuildWithDebugInfo(const testing::TempDir &dir, const char *program) {
  testing::WriteFile(dir / "t.tvx", program);
  BuildOptions options;
  options.debugInfo = dir / "t.json";
  Out sink = Out::Discard();
  TVX_RETURN_IF_ERROR(Build(dir / "t.tvx", dir / "t.prg", options, sink, sink));
  return debug::ReadDebugInfo(dir / "t.json");
}

TEST(DebugInfoBuildTest, AddressesRangesAndScopesMatchTheProgram) {
  if (!CheckACMEAvailable().ok()) GTEST_SKIP() << "acme is not installed";
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.Path());
  auto info = BuildWithDebugInfo(dir, kProgram);
  ASSERT_TRUE(info.ok()) << info.error().message;
  std::string prgBytes = testing::ReadFile(dir / "t.prg");
  EXPECT_TRUE(debug::CheckDebugInfoMatches(*info, prgBytes, "t.json").ok());
  EXPECT_EQ(info->loadAddress, 0x0801);

  auto prg = sim::ReadPrgFile(dir / "t.prg");
  ASSERT_TRUE(prg.ok());
  sim::C64RunResult run = sim::RunC64(*prg, {});
  ASSERT_TRUE(run.Returned()) << run.message;
  const sim::Memory &mem = *run.memory;

  struct Expect {
    const char *fullName;
    const char *kind;
    const char *type;
    const char *scope;
    const char *function;
    int value;  // in memory after the run, or of the constant
  };
  // The last call adds i = 5 and g = 3.
  const Expect cases[] = {
      {"g", "variable", "BYTE", "global", "", 3},           {"total", "variable", "WORD", "global", "", 8},
      {"i", "variable", "BYTE", "global", "", 5},           {"add_a", "variable", "BYTE", "parameter", "add", 5},
      {"add_r", "variable", "WORD", "parameter", "add", 8}, {"add_tmp", "variable", "BYTE", "local", "add", 8},
      {"LIMIT", "constant", "BYTE", "global", "", 5},
  };
  for (const Expect &c : cases) {
    SCOPED_TRACE(c.fullName);
    const debug::DebugSymbol *s = FindSymbol(*info, c.fullName);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, c.kind);
    EXPECT_EQ(s->type, c.type);
    EXPECT_EQ(s->scope, c.scope);
    EXPECT_EQ(s->function, c.function);
    if (s->kind == "constant") {
      EXPECT_FALSE(s->hasAddress);
      EXPECT_EQ(s->value, c.value);
      continue;
    }
    ASSERT_TRUE(s->hasAddress);
    EXPECT_EQ(s->size, s->type == "WORD" ? 2 : 1);
    int got = mem[s->address] | (s->size == 2 ? mem[static_cast<uint16_t>(s->address + 1)] << 8 : 0);
    EXPECT_EQ(got, c.value);
  }
  EXPECT_EQ(FindSymbol(*info, "add_r")->direction, "out");

  const debug::DebugFunction *add = FindFunction(*info, "add");
  const debug::DebugFunction *loop = FindFunction(*info, "loop");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(add->line, 8);
  EXPECT_EQ(add->lines, (std::vector<int>{10, 11, 12, 13}));
  EXPECT_EQ(loop->lines, (std::vector<int>{15, 16, 17, 18}));
  EXPECT_TRUE(add->last < loop->first || loop->last < add->first);
  // The entry is where loop's JSR goes: "jsr add" is 20 xx xx in loop's code.
  bool called = false;
  for (unsigned a = loop->first; a + 2 <= loop->last; ++a) {
    if (mem[static_cast<uint16_t>(a)] == 0x20 &&
        (mem[static_cast<uint16_t>(a + 1)] | mem[static_cast<uint16_t>(a + 2)] << 8) == add->entry)
      called = true;
  }
  EXPECT_TRUE(called);
  EXPECT_EQ(debug::FunctionAt(*info, add->entry), add);

  // Code lines and data lines: the variable g's bytes are data, the FOR is
  // code.
  const debug::DebugLine *forLine = debug::CodeLineAt(*info, loop->entry);
  ASSERT_NE(forLine, nullptr);
  EXPECT_EQ(forLine->range.line, 15);
  EXPECT_EQ(debug::CodeLineAt(*info, FindSymbol(*info, "g")->address), nullptr);
  const debug::DebugSymbol *str = FindSymbol(*info, "_L1");
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->type, "string");
  EXPECT_EQ(str->size, 5);  // "DONE" and the zero byte
  EXPECT_EQ(mem[static_cast<uint16_t>(str->address + 4)], 0);
}

// Constant strings are data even in a program without variables, whose
// output has no variables' section before them.
TEST(DebugInfoBuildTest, StringsAreDataWithoutVariables) {
  if (!CheckACMEAvailable().ok()) GTEST_SKIP() << "acme is not installed";
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.Path());
  auto info = BuildWithDebugInfo(dir, "#INCLUDE <c64start.tvx>\nFUNC show ( {WORD s @ $FD} )\nFEND\nshow(\"HELLO\")\n");
  ASSERT_TRUE(info.ok()) << info.error().message;

  const debug::DebugSymbol *str = FindSymbol(*info, "_L1");
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->size, 6);  // "HELLO" and the zero byte
  int dataLines = 0;
  for (const debug::DebugLine &l : info->lines) {
    if (l.range.first <= str->address && str->address <= l.range.last) {
      EXPECT_FALSE(l.code) << "line " << l.range.line;
      ++dataLines;
    }
  }
  EXPECT_EQ(dataLines, 1);
  EXPECT_EQ(debug::CodeLineAt(*info, str->address), nullptr);
  // The call itself is code, on line 4.
  bool callIsCode = false;
  for (const debug::DebugLine &l : info->lines) callIsCode |= l.code && l.range.line == 4;
  EXPECT_TRUE(callIsCode);
}

}  // namespace
}  // namespace tvx
