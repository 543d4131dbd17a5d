#include "util/diagnostic.h"

#include <gtest/gtest.h>

#include "util/out.h"

namespace tvx {
namespace {

Diagnostic Make(Severity sev, std::string file, int line, std::string message) {
  Diagnostic d;
  d.severity = sev;
  d.file = std::move(file);
  d.line = line;
  d.message = std::move(message);
  return d;
}

TEST(RenderDiagnostic, EachSeverityAsTheCommandLineShowsIt) {
  Diagnostic excerpt = Make(Severity::Error, "dir/p.tvx", 9, "bad");
  excerpt.excerpt.numberWidth = 2;
  excerpt.excerpt.rows = {{8, "BYTE a", false}, {9, "LET a = ", true}, {10, "END", false}};
  struct Case {
    Diagnostic d;
    std::string want;
  } cases[] = {
      {excerpt, "\nError: bad\n  --> dir/p.tvx:9\n\n    8 | BYTE a\n>>  9 | LET a = \n   10 | END\n\n"},
      {Make(Severity::Error, "", 0, "no place"), "Error: no place\n"},
      {Make(Severity::Error, "p.tvx", 3, "placed"), "p.tvx:3: error: placed\n"},
      {Make(Severity::Warning, "p.tvx", 4, "careful"), "p.tvx:4: warning: careful\n"},
      {Make(Severity::Info, "/abs/dir/lib.tvx", 7, "FUNC f removed."), "info:lib.tvx:7:FUNC f removed.\n"},
      {Make(Severity::Info, "", 0, "FUNC g removed."), "info:unknown:0:FUNC g removed.\n"},
      {Make(Severity::Hint, "", 0, "try this"), "hint: try this\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderDiagnostic(c.d), c.want) << c.d.message;
}

TEST(DiagnosticSink, PrintsOnTheStreamTheRecordAsksForAndCollects) {
  StringOut out, err;
  DiagnosticSink printed = DiagnosticSink::PrintTo(out, err);
  Diagnostic w = WarningAt("p.tvx", 2, "to stdout");
  w.toStdout = true;
  printed.Report(w);
  printed.Report(WarningAt("p.tvx", 3, "to stderr"));
  EXPECT_EQ(out.Str(), "p.tvx:2: warning: to stdout\n");
  EXPECT_EQ(err.Str(), "p.tvx:3: warning: to stderr\n");

  std::vector<Diagnostic> got;
  DiagnosticSink::CollectInto(got).Report(WarningAt("q.tvx", 5, "kept"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].file, "q.tvx");
  EXPECT_EQ(got[0].line, 5);
  EXPECT_EQ(got[0].message, "kept");

  DiagnosticSink{}.Report(WarningAt("q.tvx", 6, "dropped"));  // an empty sink drops
}

// The caret stands under the offending word, keeping the line's tabs, and
// the hints follow the context.
TEST(DiagnosticTest, CaretAndHintAfterTheContext) {
  Diagnostic d;
  d.file = "p.tvx";
  d.line = 2;
  d.column = 3;
  d.message = "oops";
  d.excerpt.numberWidth = 1;
  d.excerpt.rows = {{1, "ok", false}, {2, "\tx = 1", true}};
  Diagnostic hint;
  hint.severity = Severity::Hint;
  hint.message = "try this";
  d.related.push_back(hint);
  EXPECT_EQ(RenderDiagnostic(d),
            "\nError: oops\n  --> p.tvx:2\n\n   1 | ok\n>> 2 | \tx = 1\n     | \t ^\nhint: try this\n\n");
  d.excerpt.rows.clear();
  d.file.clear();
  EXPECT_EQ(RenderDiagnostic(d), "Error: oops\nhint: try this\n");
}

}  // namespace
}  // namespace tvx
