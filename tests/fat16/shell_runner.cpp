#include "fat16/shell_runner.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "runtime/run_tvx.h"
#include "sim/card_storage.h"

namespace tvx::fat16test {
namespace {

namespace fs = std::filesystem;

std::string Defines(Config c) {
  switch (c) {
    case Config::Speed: return "";
    case Config::Size: return "#DEFINE __LIB_MMC64_OPTIMIZE_SIZE = 1\n";
    case Config::ReadOnly: return "#DEFINE __LIB_MMC64_READONLY = 1\n";
  }
  return "";
}

// The assembled shells, kept for the whole test program.
struct Compiled {
  std::string prg;  // empty when it failed
  std::string problem;
  std::string dir;
  ~Compiled() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

const Compiled& Shell(Config config) {
  static std::map<Config, Compiled> shells;
  auto it = shells.find(config);
  if (it != shells.end()) return it->second;
  Compiled& c = shells[config];
  std::ifstream in(TEVIX_FAT16_SHELL);
  std::stringstream text;
  text << in.rdbuf();
  harness::TvxRunOptions options;
  options.appendRts = false;
  options.keepFiles = true;
  harness::TvxRunResult r = harness::RunTvx(Defines(config) + text.str(), options);
  c.dir = r.workDir;
  if (!r.ok()) {
    std::ostringstream why;
    why << r;
    c.problem = why.str();
  } else if (!r.compilerStderr.empty()) {
    c.problem = "warnings:\n" + r.compilerStderr;
  } else {
    c.prg = (fs::path(r.workDir) / "out.prg").string();
  }
  return c;
}

}  // namespace

const char* ConfigName(Config c) {
  switch (c) {
    case Config::Speed: return "speed";
    case Config::Size: return "size";
    case Config::ReadOnly: return "read-only";
  }
  return "?";
}

std::string ConfigTestName(const ::testing::TestParamInfo<Config>& info) {
  switch (info.param) {
    case Config::Speed: return "Speed";
    case Config::Size: return "Size";
    case Config::ReadOnly: return "ReadOnly";
  }
  return "Unknown";
}

ShellRun RunShell(Config config, sim::SdCard* card, const std::string& commands) {
  ShellRun result;
  const Compiled& shell = Shell(config);
  if (shell.prg.empty()) {
    ADD_FAILURE() << "the " << ConfigName(config) << " shell does not build: " << shell.problem;
    return result;
  }
  harness::RunOptions options;
  options.card = card;
  options.input = commands;
  result.run = harness::RunPrgFile(shell.prg, options);
  if (!result.run.ok()) ADD_FAILURE() << ConfigName(config) << " shell: " << result.run;
  EXPECT_EQ(result.run.mmc64Overruns, 0u) << "the library reads the cartridge before a transfer ends";
  result.output = result.run.output;
  return result;
}

std::unique_ptr<sim::SdCard> OpenCard(const std::string& image, sim::SdCardOptions options, bool keepFile) {
  auto storage = sim::CardStorage::OpenFile(image, options.writeProtected || keepFile);
  if (!storage.ok()) {
    ADD_FAILURE() << storage.error().message;
    return nullptr;
  }
  return std::make_unique<sim::SdCard>(std::move(*storage), options);
}

std::string ReadLine(size_t size, int status) {
  std::string line = "R";
  for (size_t left = size; left > 0; left -= std::min<size_t>(left, 512)) {
    line += fmt::format(" {:04X}", std::min<size_t>(left, 512));
  }
  return line + fmt::format(" 0000 {:02X}", status);
}

}  // namespace tvx::fat16test
