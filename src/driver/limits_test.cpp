// The named limits on what a source program controls: each ends the
// compilation with an error that names the limit and the place, never with
// a crash, a hang or the machine running out of memory.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "driver/pipeline.h"
#include "preproc/memoryfilereader.h"
#include "util/out.h"

namespace tvx {
namespace {

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string Numbered(const std::string& prefix, size_t n, const std::string& suffix = "\n") {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += prefix + std::to_string(i) + suffix;
  return out;
}

struct Compiled {
  bool ok = false;
  std::string error;  // the returned error and what was printed on standard error
};

// Compiles main.tvx from files held in memory.
Compiled Compile(std::map<std::string, std::string> files) {
  MemoryFileReader reader(std::move(files));
  StringOut out, err;
  auto lines = [&] {
    Redirect toErr(StdErr(), err);
    return CompileToLines("main.tvx", &reader, out);
  }();
  Compiled c;
  c.ok = lines.ok();
  if (!c.ok) c.error = lines.error().message + "\n" + err.Str();
  return c;
}

TEST(LimitsTest, EachLimitEndsWithAClearError) {
  // Files that include the next one twice: 2^21 reads of the last.
  std::map<std::string, std::string> doubling;
  for (int i = 0; i < 21; ++i) {
    std::string next = "f" + std::to_string(i + 1);
    doubling[i == 0 ? "main.tvx" : "f" + std::to_string(i)] = "#INCLUDE \"" + next + "\"\n#INCLUDE \"" + next + "\"\n";
  }
  doubling["f21"] = "// leaf\n";

  const std::string script = "SCRIPT\n";
  // Distinct functions f0 ... f1000, each calling the next.
  std::string chain;
  for (int i = 0; i < 1000; ++i) chain += "def f" + std::to_string(i) + "():\n    return f" + std::to_string(i + 1) + "()\n";
  chain += "def f1000():\n    return 0\n";
  struct Case {
    const char* limit;
    std::map<std::string, std::string> files;
    std::string error;
  } cases[] = {
      {"include depth", {{"main.tvx", "#INCLUDE \"main.tvx\"\n"}},
       "preprocessing failed: include nesting too deep (limit 64) at main.tvx:1"},
      {"line length", {{"main.tvx", "BYTE x\n// " + std::string(1 << 20, 'x') + "\n"}},
       "preprocessing failed: line longer than the limit of 1048576 bytes at main.tvx:2"},
      {"lines read", doubling,
       "preprocessing failed: more than the limit of 1000000 source lines read (includes counted each time) at f"},
      {"defines", {{"main.tvx", Numbered("#DEFINE D", 100001)}},
       "preprocessing failed: more than the limit of 100000 defines at main.tvx:100001"},
      {"expanded length",
       {{"main.tvx", "#DEFINE A " + std::string(1000, 'x') + "\n#DEFINE B " + std::string(1100, 'A') + "\n"}},
       "preprocessing failed: text after define substitution longer than the limit of 1048576 bytes at main.tvx:2"},
      {"expanded length of a line",
       {{"main.tvx", "#DEFINE A " + std::string(1000, 'x') + "\nBYTE " + std::string(1100, 'A') + "\n"}},
       "preprocessing failed: text after define substitution longer than the limit of 1048576 bytes at main.tvx:2"},
      {"pragma memory", {{"main.tvx", Numbered("#PRAGMA P", 400, " " + std::string(1000, 'v') + "\n")}},
       "preprocessing failed: pragmas take more than the limit of 67108864 bytes at main.tvx:"},
      {"block depth", {{"main.tvx", "BYTE x\n" + Repeat("IF x = 1\n", 1001)}},
       "Error: blocks nested more than the limit of 1000 deep\n  --> main.tvx:1002"},
      {"block depth, mixed blocks", {{"main.tvx", "BYTE x\n" + Repeat("WHILE x = 1\nSWITCH x\nFOR x = 1 TO 2\n", 334)}},
       "Error: blocks nested more than the limit of 1000 deep\n  --> main.tvx:1002"},
      {"function parameters",
       {{"main.tvx", Numbered("BYTE p", 257) + "FUNC f (" + Numbered(" p", 257, "") + " )\nFEND\n"}},
       "main.tvx:258: FUNC f: more than the limit of 256 parameters"},
      {"script nesting", {{"main.tvx", script + "x = " + Repeat("[x for x in ", 1500) + "[1]" + Repeat("]", 1500) + "\nENDSCRIPT\n"}},
       "script execution failed: script.star:2:"},
      {"script call depth", {{"main.tvx", script + chain + "f0()\nENDSCRIPT\n"}},
       "Starlark computation cancelled: calls nested too deeply (more than 1000 levels)"},
      {"script steps", {{"main.tvx", "SCRIPT\nfor i in range(1 << 40):\n    pass\nENDSCRIPT\n"}},
       "script execution failed: script.star:2:19: Starlark computation cancelled: too many steps"},
      {"script memory",
       {{"main.tvx", "SCRIPT\nl = []\nfor i in range(1000):\n    l.append('x' * (1 << 20) + str(i))\nENDSCRIPT\n"}},
       "Starlark computation cancelled: too much memory (script values hold more than 256 MiB)"},
      {"script output",
       {{"main.tvx", "SCRIPT\ns = 'x' * (1 << 20)\nfor i in range(100):\n    print(s)\nENDSCRIPT\n"}},
       "script execution failed: script.star:4:14: print: script output longer than the limit of 67108864 bytes"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.limit);
    Compiled r = Compile(c.files);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error.substr(0, 2000);
  }
}

}  // namespace
}  // namespace tvx
