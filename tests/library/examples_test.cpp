// The programs under examples/ built with the tevix binary (build mode, so
// ACME makes the .prg) and run in the simulator. An example takes part when
// an expected-output file lies beside it: examples/NAME.tvx is checked
// against examples/NAME.out, exactly (PETSCII carriage returns read as line
// feeds), and examples/NAME.in, when present, is the typed input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/harness.h"
#include "runtime/run_tvx.h"

namespace tvx::harness {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }  // paths without quotes

TEST(Examples, EveryExampleWithAnExpectedOutputPrintsIt) {
  std::vector<fs::path> examples;
  for (const auto& e : fs::directory_iterator(TEVIX_EXAMPLES_DIR)) {
    fs::path p = e.path();
    if (p.extension() == ".tvx" && fs::exists(fs::path(p).replace_extension(".out"))) examples.push_back(p);
  }
  std::sort(examples.begin(), examples.end());
  ASSERT_FALSE(examples.empty());

  std::string tmpl = (fs::temp_directory_path() / "tevix-examples-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::path dir(tmpl);
  struct RemoveAtEnd {
    fs::path dir;
    ~RemoveAtEnd() { fs::remove_all(dir); }
  } cleanup{dir};
  for (const auto& src : examples) {
    std::string name = src.stem().string();
    fs::path prg = dir / (name + ".prg"), log = dir / (name + ".log");
    // Build mode writes its intermediate file to the current directory.
    std::string cmd = "cd " + Quote(dir.string()) + " && " + Quote(TEVIX_BINARY) + " build" +
                      (OptimizeFromEnvironment() ? " -O" : "") + " -i " +
                      Quote(src.string()) + " -o " + Quote(prg.string()) + " >" + Quote(log.string()) + " 2>&1";
    int status = std::system(cmd.c_str());
    std::string output = ReadFile(log);
    ASSERT_EQ(status, 0) << name << ":\n" << output;
    EXPECT_EQ(output.find("warning"), std::string::npos) << name << ":\n" << output;

    RunOptions options;
    fs::path in = fs::path(src).replace_extension(".in");
    if (fs::exists(in)) options.input = ReadFile(in);
    RunResult r = RunPrgFile(prg.string(), options);
    ASSERT_TRUE(r.ok()) << name << ": " << r;
    EXPECT_EQ(r.output, ReadFile(fs::path(src).replace_extension(".out"))) << name;
  }
}

}  // namespace
}  // namespace tvx::harness
