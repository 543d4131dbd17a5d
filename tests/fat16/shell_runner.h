// The test shell (shell.tvx) compiled once per library configuration and
// run against card images: commands in, one line of results per command out.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/harness.h"
#include "sim/sd_card.h"

namespace tvx::fat16test {

enum class Config {
  Speed,     // the defaults: speed-optimised, with write support
  Size,      // __LIB_MMC64_OPTIMIZE_SIZE
  ReadOnly,  // __LIB_MMC64_READONLY
};

const char* ConfigName(Config c);
// For parameterised tests: "Speed", "Size", "ReadOnly".
std::string ConfigTestName(const ::testing::TestParamInfo<Config>& info);

struct ShellRun {
  harness::RunResult run;
  std::string output;  // what the shell printed, RETURN as a line feed
};

// Runs the shell of that configuration with the card in the slot (null for
// an empty one) and the commands (one per line) as keyboard input. A shell
// that does not compile or assemble fails the test.
ShellRun RunShell(Config config, sim::SdCard* card, const std::string& commands);

// A card on an image file; every block written goes to the file. With
// keepFile the file is opened for reading only (the card refuses writes),
// so that tests can share it.
std::unique_ptr<sim::SdCard> OpenCard(const std::string& image, sim::SdCardOptions options = {},
                                      bool keepFile = false);

// What the shell prints for a whole-file read ("R" command) of a file of
// `size` bytes: every block's count, the final 0 and the status.
std::string ReadLine(size_t size, int status = 0);

}  // namespace tvx::fat16test
