// Runs the reference implementation's conformance scripts (kept in
// TEVIX_SHARED_DIR/third_party/starlark) against this interpreter, chunk by
// chunk, with the conventions of the reference's test drivers: "---"
// chunks, "###" expected errors, a native assert module, and `load` of
// "assert.star" and "math.star" only.
#include "starlark/resolve.h"
#include "starlark/starlark.h"
#include "starlark/syntax.h"
#include "starlark/testing/harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace starlark::testing {
namespace {

// Every chunk or file that is not run, with the reason. The dialect is fixed
// (set on; no while, top-level if/for, global reassignment, recursion), so
// chunks written for other dialect options are out; so are the features the
// product does not have (bytes, json, time, proto, struct).
struct Skip {
  const char* file;
  int line;  // first line of the chunk; 0 for the whole file
  const char* reason;
};

const Skip kSkips[] = {
    {"starlark/testdata/benchmark.star", 0, "not a test: benchmark input of the reference implementation (needs json)"},
    {"starlark/testdata/bytes.star", 0, "bytes type not in the dialect"},
    {"starlark/testdata/json.star", 0, "json module and struct not provided"},
    {"starlark/testdata/paths.star", 0, "not a test: compile benchmark input (needs struct)"},
    {"starlark/testdata/proto.star", 0, "proto module not provided"},
    {"starlark/testdata/recursion.star", 0, "needs option recursion"},
    {"starlark/testdata/time.star", 0, "time module not provided"},
    {"starlark/testdata/while.star", 0, "needs option while"},
    {"starlark/testdata/assign.star", 311, "needs option globalreassign"},
    {"starlark/testdata/assign.star", 325, "needs option globalreassign"},
    {"starlark/testdata/assign.star", 331, "needs options globalreassign and loadbindsglobally"},
    {"starlark/testdata/assign.star", 337, "needs option loadbindsglobally"},
    {"starlark/testdata/function.star", 242, "needs option recursion"},
    {"resolve/testdata/resolve.star", 146, "needs option toplevelcontrol"},
    {"resolve/testdata/resolve.star", 151, "needs option toplevelcontrol"},
    {"resolve/testdata/resolve.star", 156, "needs options toplevelcontrol and while"},
    {"resolve/testdata/resolve.star", 176, "needs option toplevelcontrol"},
    {"resolve/testdata/resolve.star", 192, "needs option while"},
    {"resolve/testdata/resolve.star", 202, "needs options toplevelcontrol and while"},
    {"resolve/testdata/resolve.star", 328, "needs option globalreassign"},
    {"resolve/testdata/resolve.star", 335, "needs option globalreassign"},
    {"resolve/testdata/resolve.star", 341, "needs option globalreassign"},
    {"resolve/testdata/resolve.star", 376, "needs option loadbindsglobally"},
    {"resolve/testdata/resolve.star", 382, "needs option globalreassign"},
    {"resolve/testdata/resolve.star", 388, "needs options globalreassign and loadbindsglobally"},
};

enum class Driver {
  Eval,       // chunked, executed
  Resolve,    // chunked, resolved only
  Parse,      // chunked, parsed only
  ParseOnly,  // whole file must parse
  RunOnly,    // whole file must run without error
};

struct Case {
  const char* file;
  Driver driver;
};

const Case kCases[] = {
    {"starlark/testdata/assign.star", Driver::Eval},
    {"starlark/testdata/benchmark.star", Driver::Eval},
    {"starlark/testdata/bool.star", Driver::Eval},
    {"starlark/testdata/builtins.star", Driver::Eval},
    {"starlark/testdata/bytes.star", Driver::Eval},
    {"starlark/testdata/control.star", Driver::Eval},
    {"starlark/testdata/dict.star", Driver::Eval},
    {"starlark/testdata/float.star", Driver::Eval},
    {"starlark/testdata/function.star", Driver::Eval},
    {"starlark/testdata/function_param.star", Driver::RunOnly},
    {"starlark/testdata/int.star", Driver::Eval},
    {"starlark/testdata/json.star", Driver::Eval},
    {"starlark/testdata/list.star", Driver::Eval},
    {"starlark/testdata/math.star", Driver::Eval},
    {"starlark/testdata/misc.star", Driver::Eval},
    {"starlark/testdata/module.star", Driver::Eval},
    {"starlark/testdata/paths.star", Driver::Eval},
    {"starlark/testdata/proto.star", Driver::Eval},
    {"starlark/testdata/recursion.star", Driver::Eval},
    {"starlark/testdata/set.star", Driver::Eval},
    {"starlark/testdata/string.star", Driver::Eval},
    {"starlark/testdata/time.star", Driver::Eval},
    {"starlark/testdata/tuple.star", Driver::Eval},
    {"starlark/testdata/while.star", Driver::Eval},
    {"syntax/testdata/errors.star", Driver::Parse},
    {"syntax/testdata/scan.star", Driver::ParseOnly},
    {"resolve/testdata/resolve.star", Driver::Resolve},
};

// Test names and messages show the file.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

std::string Path(const std::string& rel) { return std::string(TEVIX_SHARED_DIR) + "/third_party/starlark/" + rel; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const Skip* FindSkip(const std::string& file, int line) {
  for (const auto& s : kSkips)
    if (file == s.file && s.line == line) return &s;
  return nullptr;
}

// Runs one chunk as a file and returns its failures.
std::vector<std::string> RunEvalChunk(const std::string& path, const Chunk& chunk) {
  std::vector<std::string> failures;
  std::vector<Expectation> exps = ParseExpectations(chunk.text, &failures);
  auto log = std::make_shared<AssertLog>();
  NamedValues assertExports = AssertExports(log);
  Options opts;  // the product's default step limit
  opts.load = [&assertExports](std::string_view module, NamedValues* members, std::string* error) {
    if (module == "assert.star") {
      *members = assertExports;
      return true;
    }
    if (module == "math.star") {
      *members = {{"math", MathModule()}};
      return true;
    }
    *error = "no such module";
    return false;
  };
  NamedValues predeclared = {{"hasfields", HasFieldsBuiltin()}, {"fibonacci", FibonacciValue()}};
  PrintFn print = [](std::string_view) {};
  ExecResult r = ExecFile(path, chunk.text, predeclared, print, opts);
  if (!r.ok) {
    if (r.phase != ErrorPhase::Runtime) {
      failures.push_back("static error: " + r.error);
    } else {
      std::string f = MatchError(&exps, r.line, r.message);
      if (!f.empty()) failures.push_back(f);
    }
  }
  for (auto& f : UnusedExpectations(exps)) failures.push_back(std::move(f));
  for (auto& f : log->failures) failures.push_back("assertion failed: " + f);
  return failures;
}

std::vector<std::string> RunResolveChunk(const std::string& path, const Chunk& chunk) {
  std::vector<std::string> failures;
  std::vector<Expectation> exps = ParseExpectations(chunk.text, &failures);
  std::unique_ptr<File> file;
  try {
    file = Parse(path, chunk.text);
  } catch (const SyntaxError& e) {
    failures.push_back(fmt::format("line {}: parse error: {}", e.pos.line, e.msg));
    return failures;
  }
  ResolveOptions ro;
  ro.isPredeclared = [](std::string_view n) { return n == "M"; };
  ro.isUniversal = [](std::string_view n) { return n == "U" || n == "float"; };
  ro.allowLoad = true;
  for (const ResolveError& e : Resolve(file.get(), ro)) {
    std::string f = MatchError(&exps, static_cast<int>(e.pos.line), e.msg);
    if (!f.empty()) failures.push_back(f);
  }
  for (auto& f : UnusedExpectations(exps)) failures.push_back(std::move(f));
  return failures;
}

std::vector<std::string> RunParseChunk(const std::string& path, const Chunk& chunk) {
  std::vector<std::string> failures;
  std::vector<Expectation> exps = ParseExpectations(chunk.text, &failures);
  try {
    Parse(path, chunk.text);
  } catch (const SyntaxError& e) {
    std::string f = MatchError(&exps, static_cast<int>(e.pos.line), e.msg);
    if (!f.empty()) failures.push_back(f);
  }
  for (auto& f : UnusedExpectations(exps)) failures.push_back(std::move(f));
  return failures;
}

class ConformanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConformanceTest, File) {
  const Case& c = GetParam();
  std::string path = Path(c.file);
  std::string text = ReadFile(path);
  ASSERT_FALSE(text.empty()) << "cannot read " << path;
  if (const Skip* s = FindSkip(c.file, 0)) GTEST_SKIP() << s->reason;

  if (c.driver == Driver::ParseOnly) {
    try {
      Parse(path, text);
    } catch (const SyntaxError& e) {
      ADD_FAILURE() << path << ":" << e.pos.line << ": " << e.msg;
    }
    return;
  }
  if (c.driver == Driver::RunOnly) {
    ExecResult r = ExecFile(path, text, {}, [](std::string_view) {});
    EXPECT_TRUE(r.ok) << r.error;
    return;
  }

  int run = 0, skipped = 0;
  std::vector<int> chunkLines;
  for (const Chunk& chunk : SplitChunks(text)) {
    chunkLines.push_back(chunk.firstLine);
    if (FindSkip(c.file, chunk.firstLine) != nullptr) {
      ++skipped;
      continue;
    }
    ++run;
    std::vector<std::string> failures;
    switch (c.driver) {
      case Driver::Eval: failures = RunEvalChunk(path, chunk); break;
      case Driver::Resolve: failures = RunResolveChunk(path, chunk); break;
      default: failures = RunParseChunk(path, chunk); break;
    }
    for (const auto& f : failures) ADD_FAILURE() << c.file << " (chunk at line " << chunk.firstLine << "): " << f;
  }
  // Every skip entry of this file must name a real chunk.
  for (const auto& s : kSkips) {
    if (c.file != std::string(s.file) || s.line == 0) continue;
    EXPECT_NE(std::find(chunkLines.begin(), chunkLines.end(), s.line), chunkLines.end())
        << "skip table names no chunk at " << s.file << ":" << s.line;
  }
  RecordProperty("chunks_run", run);
  RecordProperty("chunks_skipped", skipped);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.file;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ConformanceTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace starlark::testing
