// Golden programs: every tests/golden/NAME.tvx must compile to exactly the
// text of NAME.asm (and, where NAME.err exists, print exactly that on
// standard error). Set TEVIX_UPDATE_GOLDEN=1 to rewrite the expected files
// from the current output after reviewing a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "commands/testing.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary);
  f << s;
}

// Temporary directories in messages become "DIR".
std::string Normalize(const std::string& s) {
  return std::regex_replace(s, std::regex("/[^ :\n]*/tevix-test-[A-Za-z0-9]+"), "DIR");
}

std::vector<std::string> GoldenNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(TEVIX_GOLDEN_DIR)) {
    if (e.path().extension() == ".tvx") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class GoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, CompilesToExpectedAssembler) {
  fs::path dir(TEVIX_GOLDEN_DIR);
  std::string name = GetParam();
  auto o = testing::CompileProgram(ReadFile(dir / (name + ".tvx")), name + ".tvx");
  ASSERT_TRUE(o.ok) << o.error << "\n" << o.err;
  std::string got;
  for (const auto& l : o.lines) got += Normalize(l) + "\n";
  std::string gotErr = Normalize(o.err);
  bool update = std::getenv("TEVIX_UPDATE_GOLDEN") != nullptr;
  if (update) {
    WriteFile(dir / (name + ".asm"), got);
    if (!gotErr.empty()) WriteFile(dir / (name + ".err"), gotErr);
  }
  EXPECT_EQ(got, ReadFile(dir / (name + ".asm")));
  fs::path errFile = dir / (name + ".err");
  EXPECT_EQ(gotErr, fs::exists(errFile) ? ReadFile(errFile) : std::string());
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenTest, ::testing::ValuesIn(GoldenNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace tvx
