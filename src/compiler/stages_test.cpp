// The records the stages of a compile hand on: the functions' spans after
// unused functions are removed (with and without the optimizer), the
// origins of the kept lines, and the sections of the output file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commands/register.h"
#include "compiler/compiler.h"
#include "preproc/hybridfilereader.h"
#include "preproc/preproc.h"
#include "util/out.h"

namespace tvx {
namespace {

struct Compiled {
  PreprocResult pre;
  AsmOutput out;
  std::vector<Diagnostic> diagnostics;
};

// Compiles `source` through the preprocessor and every stage.
Compiled Compile(const std::string& source, bool optimize = false) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("tevix-stages-" + std::to_string(getpid()) + ".tvx");
  {
    std::ofstream f(path, std::ios::binary);
    f << source;
  }
  Compiled c;
  Out discard = Out::Discard();
  auto reader = NewHybridFileReader();
  auto pre = PreProcess(path.string(), reader.get(), discard);
  fs::remove(path);
  EXPECT_TRUE(pre.ok()) << pre.error().message;
  if (!pre.ok()) return c;
  c.pre = std::move(*pre);
  auto ctx = NewCompilerContext(c.pre.pragma);
  ctx->diagnostics = DiagnosticSink::CollectInto(c.diagnostics);
  ctx->optimize = optimize;
  Compiler compiler(*ctx);
  EXPECT_TRUE(RegisterCommands(compiler).ok());
  auto out = compiler.CompileToOutput(c.pre.lines);
  EXPECT_TRUE(out.ok()) << out.error().message;
  if (out.ok()) c.out = std::move(*out);
  return c;
}

// Nested calls (main -> mid -> leaf), a function calling only itself, a
// group of two never called, one never called with an ASM block and a
// deferred ASM block, and an ASM block in the main code naming a function.
constexpr const char* kProgram =
    "#PRAGMA _P_REMOVE_UNUSED 1\n"  // 1
    "BYTE x = 0\n"                  // 2
    "FUNC leaf\n"                   // 3
    "  x = 1\n"                     // 4
    "FEND\n"                        // 5
    "FUNC outer\n"                  // 6: a group, never called
    "  x = 2\n"                     // 7
    "FUNC inner\n"                  // 8
    "  x = 3\n"                     // 9
    "FEND\n"                        // 10
    "FUNC mid\n"                    // 11
    "  leaf\n"                      // 12
    "  x = 4\n"                     // 13
    "FEND\n"                        // 14
    "FUNC rec\n"                    // 15: calls only itself
    "  rec\n"                       // 16
    "FEND\n"                        // 17
    "FUNC asmonly\n"                // 18: never called
    "ASM\n"                         // 19
    "\tinc |x|\n"                   // 20
    "ENDASM\n"                      // 21
    "#PRAGMA _P_ASM_AFTER_VARS 1\n" // 22
    "ASM\n"                         // 23
    "\tdec |x|\n"                   // 24
    "ENDASM\n"                      // 25
    "FEND\n"                        // 26
    "#PRAGMA _P_ASM_AFTER_VARS 0\n" // 27
    "mid\n"                         // 28
    "ASM\n"                         // 29
    "\tjsr |mid|\n"                 // 30
    "ENDASM\n";                     // 31

struct WantFunction {
  std::string name;
  bool referenced;
  bool removed;
  int firstLine, lastLine;  // source lines of its FUNC and its FEND
  std::string lastMarker;   // the end marker its span ends with
};

const std::vector<WantFunction> kWant = {
    {"leaf", true, false, 3, 5, "; @@FUNC_END leaf"},
    {"outer", false, true, 6, 10, ""},
    {"inner", false, true, 8, 10, ""},
    {"mid", true, false, 11, 14, "; @@FUNC_END mid"},
    {"rec", true, false, 15, 17, "; @@FUNC_END rec"},
    {"asmonly", false, true, 18, 26, ""},
};

void CheckFunctions(const Compiled& c) {
  const AsmOutput& out = c.out;
  ASSERT_EQ(out.functions.size(), kWant.size());
  ASSERT_EQ(out.origins.size(), out.lines.Size());
  for (size_t k = 0; k < kWant.size(); ++k) {
    const WantFunction& w = kWant[k];
    const FunctionCode& f = out.functions[k];
    SCOPED_TRACE(w.name);
    EXPECT_EQ(f.name, w.name);
    EXPECT_EQ(f.referenced, w.referenced);
    EXPECT_EQ(f.removed, w.removed);
    if (w.removed) {
      EXPECT_EQ(f.first, f.end);
      continue;
    }
    ASSERT_LT(f.first, f.end);
    ASSERT_LE(f.end, out.lines.Size());
    EXPECT_EQ(out.lines[f.first], "; @@FUNC_BEGIN " + w.name);
    EXPECT_EQ(out.lines[f.end - 1], w.lastMarker);
    // Every kept line of the function came from a line between its FUNC
    // and its FEND.
    for (uint32_t l = f.first; l < f.end; ++l) {
      const int32_t o = out.origins[l];
      ASSERT_GE(o, 0) << out.lines[l];
      const int lineNo = c.pre.lines[static_cast<size_t>(o)].lineNo;
      EXPECT_GE(lineNo, w.firstLine) << out.lines[l];
      EXPECT_LE(lineNo, w.lastLine) << out.lines[l];
    }
  }
  // Nothing of the removed functions is left in the main code, and their
  // echo comments are followed by the next statement's code.
  const std::string text(out.lines.Text());
  for (const char* gone : {"@@FUNC_BEGIN outer", "@@FUNC_END inner", "@@FUNC_BEGIN asmonly", "inc x", "lda #$02"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  }
  EXPECT_NE(text.find("; FUNC outer\n; FUNC mid\n"), std::string::npos) << text;
  // The deferred block of a removed function stays where it was put.
  EXPECT_NE(text.find("\tdec x\n"), std::string::npos) << text;
  std::vector<std::string> infos;
  for (const Diagnostic& d : c.diagnostics) {
    if (d.severity == Severity::Info) infos.push_back(d.message);
  }
  EXPECT_EQ(infos, (std::vector<std::string>{"FUNC outer removed.", "FUNC inner removed.", "FUNC asmonly removed."}));
}

TEST(StagesTest, RemovalKeepsCalledFunctionsWithTheirSpansAndOrigins) { CheckFunctions(Compile(kProgram)); }

TEST(StagesTest, SpansFollowTheLinesTheOptimizerKeeps) {
  // The repeated assignment loses its load and its store under -O, which
  // moves every function after it.
  const std::string program = std::string("BYTE y = 0\ny = 5\ny = 5\n") + kProgram;
  Compiled plain = Compile(program);
  Compiled optimized = Compile(program, true);
  ASSERT_EQ(plain.out.functions.size(), optimized.out.functions.size());
  ASSERT_FALSE(optimized.out.functions.empty());
  EXPECT_LT(optimized.out.functions[0].first, plain.out.functions[0].first);
  // The program starts with three more lines: the functions' source lines
  // move by three.
  Compiled shifted = optimized;
  for (auto& line : shifted.pre.lines) line.lineNo -= 3;
  CheckFunctions(shifted);
}

TEST(StagesTest, SectionsLieWhereTheirHeadingsAre) {
  Compiled c = Compile("BYTE CONST k = 1\nBYTE a @ $FB\nBYTE v = 1\nWORD s = \"HI\"\n"
                       "#PRAGMA _P_ASM_AFTER_VARS 1\nASM\n\tlda a\nENDASM\n");
  const AsmOutput& out = c.out;
  struct Want {
    SectionKind kind;
    const char* heading;
    uint32_t size;  // lines
  } want[] = {
      {SectionKind::Heading, ";Generated by tevix", 2},
      {SectionKind::Constants, ";Constant values (from tevix)", 4},
      {SectionKind::Absolutes, ";Absolute variable definitions (from tevix)", 4},
      {SectionKind::Main, ";Main code", 0},
      {SectionKind::Variables, ";Variables (from tevix)", 5},
      {SectionKind::Strings, ";Constant strings (from tevix)", 5},
      {SectionKind::Deferred, "; Deferred ASM blocks (after variables)", 5},
  };
  ASSERT_EQ(out.sections.size(), std::size(want));
  uint32_t next = 0;
  for (size_t k = 0; k < std::size(want); ++k) {
    const OutputSection& s = out.sections[k];
    SCOPED_TRACE(want[k].heading);
    EXPECT_EQ(s.kind, want[k].kind);
    EXPECT_EQ(s.lines.first, next) << "the sections follow one another";
    EXPECT_EQ(out.lines[s.lines.first], want[k].heading);
    if (want[k].size != 0) {
      EXPECT_EQ(s.lines.end - s.lines.first, want[k].size);
    }
    EXPECT_EQ(out.Find(want[k].kind), &s);
    next = s.lines.end;
  }
  EXPECT_EQ(next, out.lines.Size());
  // The string's label is the first line after the heading and an empty line.
  EXPECT_EQ(out.lines[out.Find(SectionKind::Strings)->lines.first + 2], "_L1");
}

}  // namespace
}  // namespace tvx
