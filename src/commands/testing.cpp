#include "commands/testing.h"

#include <algorithm>
#include <sstream>

#include "commands/register.h"
#include "compiler/compiler.h"
#include "util/format.h"
#include "util/out.h"
#include "util/params.h"
#include "util/strings.h"

namespace tvx::testing {

namespace {

// Redirects standard output and standard error into strings for its lifetime.
class Capture {
 public:
  std::string Out() const { return out_.Str(); }
  std::string Err() const { return err_.Str(); }

 private:
  StringOut out_, err_;
  Redirect toOut_{StdOut(), out_};
  Redirect toErr_{StdErr(), err_};
};

}  // namespace

Outcome CompileSourceLines(const std::string& source) {
  std::vector<Line> lines;
  std::istringstream in(source);
  std::string text;
  int no = 0;
  while (std::getline(in, text)) {
    lines.push_back(LineFromText(text, "test.tvx", ++no));
  }
  Pragma pragma;
  auto ctx = NewCompilerContext(pragma);
  ctx->diagnostics = DiagnosticSink::PrintTo(StdOut(), StdErr());
  Compiler compiler(*ctx);
  EXPECT_TRUE(RegisterCommands(compiler).ok());
  Outcome o;
  {
    Capture cap;
    auto r = compiler.Compile(lines);
    o.ok = r.ok();
    if (r.ok()) {
      o.lines = std::move(*r);
    } else {
      o.error = r.error().message;
    }
    o.out = cap.Out();
    o.err = cap.Err();
  }
  return o;
}

Status CompileAs(const char* statement, const std::string& text, CompilerContext& ctx) {
  Compiler compiler(ctx);
  if (Status st = RegisterCommands(compiler); !st) return st;
  const Statement* s = compiler.Registry().Named(statement);
  if (!s) return Errorf("no statement %s", statement);
  const Line line = LineFromText(text, "test.tvx", 1);
  std::vector<std::string_view> params;
  if (!SplitParamViews(line.text, &params)) params.clear();
  auto nothing = [] { return Ok(); };
  AsmLines out;
  return s->compile(SplitLine{line, params}, ctx, AfterParse::Of(nothing), out);
}

std::vector<std::string> MainCode(const std::vector<std::string>& lines) {
  std::vector<std::string> code;
  size_t i = 0;
  while (i < lines.size() && lines[i] != ";Main code") ++i;
  for (i += 2; i < lines.size() && !lines[i].empty(); ++i) code.push_back(lines[i]);
  return code;
}

std::vector<std::string> FragmentCode(const std::string& fragment, const std::string& closing) {
  Outcome o = CompileSourceLines(fragment + "\n" + closing);
  if (!o.ok) {
    ADD_FAILURE() << fragment << "\n" << closing << "\n" << o.err;
    return {};
  }
  auto split = [](const std::string& src, std::vector<std::string>& texts) {
    std::istringstream in(src);
    std::string text;
    while (std::getline(in, text)) {
      if (!TrimSpace(text).empty()) texts.push_back(text);
    }
  };
  std::vector<std::string> texts;
  split(fragment, texts);
  const size_t last = texts.size();  // the first closing line
  split(closing, texts);
  // Find the echo comments of the source lines in order: the fragment's last
  // statement runs from its echo to the echo of the first closing line.
  std::vector<std::string> code = MainCode(o.lines);
  size_t pos = 0, begin = code.size(), end = code.size();
  for (size_t k = 0; k < texts.size() && pos < code.size(); ++k) {
    while (pos < code.size() && code[pos] != "; " + texts[k]) ++pos;
    if (k + 1 == last) begin = std::min(pos + 1, code.size());
    if (k == last) {
      end = pos;
      break;
    }
    ++pos;
  }
  if (begin > end) begin = end;
  return std::vector<std::string>(code.begin() + static_cast<long>(begin), code.begin() + static_cast<long>(end));
}

std::vector<std::string> LastStatementCode(const std::vector<std::string>& lines) {
  std::vector<std::string> code = MainCode(lines);
  size_t i = code.size();
  while (i > 0 && !StartsWith(code[i - 1], "; ")) --i;
  return std::vector<std::string>(code.begin() + static_cast<long>(i), code.end());
}

}  // namespace tvx::testing
