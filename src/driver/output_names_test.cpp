#include "driver/output_names.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

TEST(OutputNamesTest, DefaultOutputName) {
  struct Case {
    const char* input;
    const char* ext;
    const char* want;
  };
  const Case cases[] = {
      {"game.tvx", ".prg", "game.prg"},
      {"src/game.tvx", ".prg", "game.prg"},
      {"src/game.tvx", ".asm", "game.asm"},
      {"/abs/path/game.tvx", ".asm", "game.asm"},
      {"game", ".prg", "game.prg"},
      {"my.dir/game", ".prg", "game.prg"},
      {"my.dir\\game", ".prg", "game.prg"},
      {"c:\\src\\game.tvx", ".asm", "game.asm"},
      {"game.rev2.tvx", ".prg", "game.rev2.prg"},
      {"GAME.TVX", ".prg", "GAME.prg"},
      {"../game.tvx", ".asm", "game.asm"},
      {".hidden", ".prg", ".prg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultOutputName(c.input, c.ext), c.want) << c.input;
  }
}

TEST(OutputNamesTest, EnsureExtension) {
  EXPECT_EQ(EnsureExtension("game", ".prg"), "game.prg");
  EXPECT_EQ(EnsureExtension("game.prg", ".prg"), "game.prg");
  EXPECT_EQ(EnsureExtension("GAME.PRG", ".prg"), "GAME.PRG");
  EXPECT_EQ(EnsureExtension("out.txt", ".asm"), "out.txt.asm");
  EXPECT_EQ(EnsureExtension("out.Asm", ".asm"), "out.Asm");
  EXPECT_EQ(EnsureExtension("prg", ".prg"), "prg.prg");
  EXPECT_EQ(EnsureExtension("", ".asm"), ".asm");
}

}  // namespace
}  // namespace tvx
