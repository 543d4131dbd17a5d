// examples/fat16dir.tvx built with the tevix binary, as a user builds it, and
// run with a card image made by mkfs.fat and mcopy: it lists the root
// directory and prints README.TXT. Without a card it says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fat16/card_tools.h"
#include "fat16/shell_runner.h"
#include "runtime/run_tvx.h"

namespace tvx::fat16test {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(ExampleTest, Fat16Dir) {
  TempDir dir;
  const std::string prg = dir.Path("fat16dir.prg");
  // Build mode writes its intermediate file to the current directory.
  ToolRun build = RunTool({"sh", "-c",
                           "cd '" + dir.Path("") + "' && '" + TEVIX_BINARY + "' build" +
                               (harness::OptimizeFromEnvironment() ? " -O" : "") + " -i '" + TEVIX_EXAMPLES_DIR +
                               "/fat16dir.tvx' -o '" + prg + "'"});
  ASSERT_EQ(build.code, 0) << build.output;
  EXPECT_EQ(build.output.find("warning"), std::string::npos) << build.output;

  Volume v = MakeSuperfloppy(dir.Path("card.img"), 4096, 1);
  Put(v, "README.TXT", Bytes("HELLO FROM THE CARD.\nDOS LINE ENDS\r\nLAST LINE\n"));
  MakeDir(v, "GAMES");
  Put(v, "DATA.BIN", Pattern(1300, 1));

  auto card = OpenCard(v.image, {}, true);
  harness::RunOptions options;
  options.card = card.get();
  harness::RunResult r = harness::RunPrgFile(prg, options);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.output,
            "DIRECTORY:\n"
            "README.TXT 46\n"
            "GAMES <DIR>\n"
            "DATA.BIN 1300\n"
            "\n"
            "HELLO FROM THE CARD.\n"
            "DOS LINE ENDS\n"
            "LAST LINE\n");

  harness::RunResult empty = harness::RunPrgFile(prg);
  ASSERT_TRUE(empty.ok()) << empty;
  EXPECT_EQ(empty.output, "NO FAT16 CARD, STATUS $02\n");
}

}  // namespace
}  // namespace tvx::fat16test
