// A compile whose diagnostics are collected as records prints nothing; the
// records carry what the command line shows, place and all.
#include <gtest/gtest.h>


#include "commands/register.h"
#include "compiler/compiler.h"
#include "preproc/memoryfilereader.h"
#include "preproc/preproc.h"
#include "util/diagnostic.h"
#include "util/out.h"

namespace tvx {
namespace {

struct Collected {
  bool ok = false;
  std::vector<Diagnostic> records;
  std::string printed;  // standard output and standard error together
};

Collected CompileCollecting(const std::string& source) {
  Collected c;
  MemoryFileReader reader({{"dir/prog.tvx", source}});
  auto pre = PreProcess("dir/prog.tvx", &reader);
  if (!pre.ok()) {
    ADD_FAILURE() << pre.error().message;
    return c;
  }
  const std::vector<Line>& lines = pre->lines;
  auto ctx = NewCompilerContext(pre->pragma);
  ctx->diagnostics = DiagnosticSink::CollectInto(c.records);
  Compiler compiler(*ctx);
  EXPECT_TRUE(RegisterCommands(compiler).ok());
  StringOut printed;
  Redirect toOut(StdOut(), printed);
  Redirect toErr(StdErr(), printed);
  c.ok = compiler.Compile(lines).ok();
  c.printed = printed.Str();
  return c;
}

TEST(DiagnosticRecords, WarningsAndRemovalNotesOfACompile) {
  auto c = CompileCollecting(
      "BYTE b\n"                                        // 1
      "WORD w\n"                                        // 2
      "BYTE unused\n"                                   // 3
      "b = b << 8\n"                                    // 4
      "FUNC f(in:{BYTE p})\n"                           // 5
      "FEND\n"                                          // 6
      "f(w)\n"                                          // 7
      "#PRAGMA _P_REMOVE_UNUSED 1\n"                   // 8
      "FUNC g\n"                                        // 9
      "FEND\n");                                        // 10
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.printed, "");
  struct Want {
    Severity severity;
    int line;
    std::string message;
    bool toStdout;
  } want[] = {
      {Severity::Warning, 4, "shift amount 8 >= 8 bits, value will be zero", false},
      {Severity::Warning, 7, "CALL f: truncating word 'w' to byte parameter 'p'", true},
      {Severity::Warning, 3, "variable 'unused' declared but never used", false},
      {Severity::Warning, 5, "variable 'p' in function 'f' declared but never used", false},
      {Severity::Info, 9, "FUNC g removed.", true},
  };
  ASSERT_EQ(c.records.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].message);
    EXPECT_EQ(c.records[i].severity, want[i].severity);
    EXPECT_EQ(c.records[i].file, "dir/prog.tvx");
    EXPECT_EQ(c.records[i].line, want[i].line);
    EXPECT_EQ(c.records[i].message, want[i].message);
    EXPECT_EQ(c.records[i].toStdout, want[i].toStdout);
  }
}

TEST(DiagnosticRecords, ErrorsCarryTheirPlaceAndTheLinesAround) {
  struct Case {
    const char* source;
    int line;
    const char* message;
    std::vector<int> rows;  // line numbers of the excerpt (the empty line after the last line feed included)
    int marked;             // the marked one
  } cases[] = {
      {"BYTE a\nFROB a\nBYTE b\n", 2, "unhandled line (no matching command)", {1, 2, 3, 4}, 2},
      {"BYTE a\nIF a = 1\n", 2, "IF: block not closed: ENDIF expected before the end of the program", {1, 2, 3}, 2},
      {"BYTE a\nASM\n\tnop\n", 2, "Unclosed ASM block.", {1, 2, 3, 4}, 2},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.source);
    auto c = CompileCollecting(tc.source);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.printed, "");
    ASSERT_EQ(c.records.size(), 1u);
    const Diagnostic& d = c.records[0];
    EXPECT_EQ(d.severity, Severity::Error);
    EXPECT_EQ(d.file, "dir/prog.tvx");
    EXPECT_EQ(d.line, tc.line);
    EXPECT_EQ(d.message, tc.message);
    std::vector<int> rows;
    int marked = 0;
    for (const auto& r : d.excerpt.rows) {
      rows.push_back(r.line);
      if (r.marked) marked = r.line;
    }
    EXPECT_EQ(rows, tc.rows);
    EXPECT_EQ(marked, tc.marked);
  }
}

}  // namespace
}  // namespace tvx
