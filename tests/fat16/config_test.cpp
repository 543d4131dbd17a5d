// The configurations of the FAT16 library files: what each define switches,
// the note about write access, and the descriptor table's size and filling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_tvx.h"

namespace tvx::harness {
namespace {

TEST(Fat16ConfigTest, DefinesNoteAndDescriptorTable) {
  struct Case {
    const char* defines;
    std::string printed;  // the note and the defines the program asks about
    int record;           // LIB_FAT16_DESC_SIZE
    int files;            // descriptors
    bool writeFields;    // the FAT16_DESC_ constants of the write fields exist
  };
  const std::string note = "mmc64lib: write access to the card is experimental\n";
  const std::vector<Case> cases = {
      {"", note + "speed\nmmc64 write\nfat16 write\n", 22, 5, true},
      {"#DEFINE __LIB_MMC64_OPTIMIZE_SIZE = 1\n", note + "mmc64 write\nfat16 write\n", 22, 5, true},
      {"#DEFINE __LIB_MMC64_READONLY = 1\n", "speed\n", 14, 5, false},
      {"#DEFINE __LIB_MMC64_READONLY = 1\n#DEFINE __LIB_FAT16_MAX_OPEN_FILES = 2\n", "speed\n", 14, 2, false},
      {"#DEFINE __LIB_FAT16_MAX_OPEN_FILES = 1\n", note + "speed\nmmc64 write\nfat16 write\n", 22, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defines);
    TvxRunResult r = RunTvx(std::string(c.defines) +
                            "#INCLUDE <c64start.tvx>\n#INCLUDE <fat16/fat16lib.tvx>\n"
                            "#IFDEF __LIB_MMC64_OPTIMIZE_SPEED\n#PRINT speed\n#IFEND\n"
                            "#IFDEF __LIB_MMC64_WRITESUPPORT\n#PRINT mmc64 write\n#IFEND\n"
                            "#IFDEF __LIB_FAT16_WRITESUPPORT\n#PRINT fat16 write\n#IFEND\n");
    ASSERT_TRUE(r.ok()) << r;
    EXPECT_EQ(r.compilerStdout, c.printed);
    EXPECT_EQ(r.compilerStderr, "");
    EXPECT_EQ(r.Symbol("LIB_FAT16_DESC_SIZE"), c.record);
    EXPECT_EQ(r.Symbol("FAT16_DESC_FIRST_CLUSTER").has_value(), c.writeFields);
    auto table = r.Symbol("lib_fat16_descriptors");
    ASSERT_TRUE(table.has_value());
    const size_t size = static_cast<size_t>(c.record * c.files);
    EXPECT_EQ(r.PeekBytes(static_cast<uint16_t>(*table), size), std::vector<uint8_t>(size, 0xff));
    EXPECT_NE(r.Peek(static_cast<uint16_t>(*table + size)), 0xff) << "the table is longer";
  }
}

}  // namespace
}  // namespace tvx::harness
