#include "sim/prg.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tvx::sim {
namespace {

// A program at $0801 whose first BASIC line holds `text` (link, line number 10).
Prg BasicLine(const std::vector<uint8_t>& text) {
  Prg prg{kBasicStart, {0x0c, 0x08, 0x0a, 0x00}};
  for (uint8_t byte : text) prg.data.push_back(byte);
  return prg;
}

TEST(PrgTest, FindSysAddress) {
  struct Case {
    const char* name;
    Prg prg;
    std::optional<uint16_t> want;
  };
  const std::vector<Case> cases = {
      {"blank before number", BasicLine({0x9e, ' ', '2', '0', '6', '4', 0, 0, 0}), 2064},
      {"no blank", BasicLine({0x9e, '2', '0', '6', '1', 0, 0, 0}), 2061},
      {"parentheses", BasicLine({0x9e, ' ', '(', '4', '9', '1', '5', '2', ')', 0, 0, 0}), 49152},
      {"blank before token", BasicLine({' ', 0x9e, '4', '0', '9', '6', 0}), 4096},
      {"other token", BasicLine({0x99, ' ', '2', '0', '6', '4', 0, 0, 0}), std::nullopt},
      {"no number", BasicLine({0x9e, ' ', 0, 0, 0}), std::nullopt},
      {"number too large", BasicLine({0x9e, '6', '5', '5', '3', '6', 0, 0, 0}), std::nullopt},
      {"line not terminated", BasicLine({0x9e, '2', '0', '6', '4'}), std::nullopt},
      {"empty basic program", Prg{kBasicStart, {0x00, 0x00, 0x9e, '2', '0', 0}}, std::nullopt},
      {"not at $0801", Prg{0x0800, {0x0c, 0x08, 0x0a, 0x00, 0x9e, '2', '0', '6', '4', 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSysAddress(c.prg), c.want);
    EXPECT_EQ(StartAddress(c.prg), c.want.value_or(c.prg.loadAddress));
  }
}

TEST(PrgTest, ParsePrg) {
  std::vector<uint8_t> image = {0x00, 0xc0, 0xa9, 0x01, 0x60};
  auto prg = ParsePrg(image);
  ASSERT_TRUE(prg.ok());
  EXPECT_EQ(prg->loadAddress, 0xc000);
  EXPECT_EQ(prg->data, (std::vector<uint8_t>{0xa9, 0x01, 0x60}));

  // The last byte of memory is still loadable; one more is not.
  std::vector<uint8_t> top = {0xfe, 0xff, 0x01, 0x02};
  EXPECT_TRUE(ParsePrg(top).ok());
  top.push_back(0x03);
  auto tooLong = ParsePrg(top);
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error().message, "program does not fit in memory: 3 bytes at $fffe");

  std::vector<uint8_t> shortImage = {0x01};
  auto tooShort = ParsePrg(shortImage);
  ASSERT_FALSE(tooShort.ok());
  EXPECT_EQ(tooShort.error().message, "program file too short: 1 bytes, need at least 2 for the load address");
}

TEST(PrgTest, ReadMissingFile) {
  auto prg = ReadPrgFile("/nonexistent/dir/x.prg");
  ASSERT_FALSE(prg.ok());
  EXPECT_EQ(prg.error().message, "cannot open \"/nonexistent/dir/x.prg\"");
}

}  // namespace
}  // namespace tvx::sim
