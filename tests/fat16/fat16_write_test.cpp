// Writing through fat16lib: files of 0 bytes, one sector and several
// clusters, in the root and in subdirectories, on superfloppies and in a
// partition. Afterwards fsck.fat -n must find the volume clean and mtype
// must give exactly the bytes written.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fat16/card_tools.h"
#include "fat16/shell_runner.h"

namespace tvx::fat16test {
namespace {

std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

class WriteTest : public ::testing::TestWithParam<Config> {};

TEST_P(WriteTest, NewFilesAreWhatMtoolsReads) {
  struct Case {
    const char* name;
    unsigned spc;
    bool partitioned;
  };
  for (const Case& c : {Case{"superfloppy, 1 sector per cluster", 1, false},
                        Case{"superfloppy, 4 sectors per cluster", 4, false},
                        Case{"partition 1, 4 sectors per cluster", 4, true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Volume v = c.partitioned ? MakePartitioned(dir.Path("card.img"), {{4096, 1}, {16384, 4}})[1]
                             : MakeSuperfloppy(dir.Path("card.img"), c.spc == 1 ? 4096 : 16384, c.spc);
    Put(v, "OLD.BIN", Pattern(700, 1));
    MakeDir(v, "SUB");
    auto sd = OpenCard(v.image);
    ShellRun r = RunShell(GetParam(), sd.get(),
                          fmt::format("M{}\nP40001400{}\n", c.partitioned ? 1 : 0, "31") +
                              "O01ZERO    BIN\nX0\n"
                              "O01ONE     BIN\nW040000200\nX0\n"
                              "O01MANY    BIN\nF040001234\nX0\n"
                              "O01OLD     BIN\nO01MANY    BIN\n"
                              "O00MANY    BIN\nR08000\nX0\n"
                              "CSUB        \nO01INSUB   BIN\nF040000300\nX0\n");
    EXPECT_EQ(r.output, "M00\nP\n"
                        "O00+\nX00\n"
                        "O00+\nW00\nX00\n"
                        "O00+\nF00 000A\nX00\n"
                        "O15-\nO15-\n"
                        "O00+\n" + ReadLine(0x1234) + "\nX00\n"
                        "C00\nO00+\nF00 0002\nX00\n");
    const std::vector<uint8_t> data = Pattern(0x1400, 0x31);
    EXPECT_EQ(r.run.PeekBytes(0x8000, 0x1234), Head(data, 0x1234));
    EXPECT_EQ(Fsck(v), "");
    EXPECT_EQ(Type(v, "ZERO.BIN"), std::vector<uint8_t>{});
    EXPECT_EQ(Type(v, "ONE.BIN"), Head(data, 512));
    EXPECT_EQ(Type(v, "MANY.BIN"), Head(data, 0x1234));
    EXPECT_EQ(Type(v, "SUB/INSUB.BIN"), Head(data, 0x300));
    EXPECT_EQ(Type(v, "OLD.BIN"), Pattern(700, 1));
  }
}

TEST_P(WriteTest, BlockSizesAndModes) {
  TempDir dir;
  Volume v = MakeSuperfloppy(dir.Path("card.img"), 4096, 1);
  auto sd = OpenCard(v.image);
  ShellRun r = RunShell(GetParam(), sd.get(),
                        "M0\nP4000040041\nO01A       BIN\n"
                        "W040000201\nW040000000\nW040000100\nW040000100\nB06000\nX0\n"
                        "O00A       BIN\nW040000100\nR06000\nX0\n");
  EXPECT_EQ(r.output, "M00\nP\nO00+\n"
                      "W1C\n"        // more than 512 bytes
                      "W00\n"        // nothing to write
                      "W00\n"        // a short block ends the file
                      "W1B\n"        // so nothing more goes in
                      "B0000 1B\n"   // and it cannot be read while open for writing
                      "X00\n"
                      "O00+\nW1B\n" +  // nor written while open for reading
                          ReadLine(256) + "\nX00\n");
  EXPECT_EQ(Fsck(v), "");
  EXPECT_EQ(Type(v, "A.BIN"), Pattern(256, 0x41));
}

TEST_P(WriteTest, DirectoriesGrowAndTheRootFillsUp) {
  TempDir dir;
  // A root directory of 16 entries (one sector) and a subdirectory of one
  // cluster (16 entries, "." and ".." among them).
  Volume v = MakeSuperfloppy(dir.Path("card.img"), 4096, 1, {"-r", "16"});
  MakeDir(v, "SUB");
  ASSERT_EQ(ReadLayout(v).rootEntries, 16u);
  std::string commands = "M0\nP4000020051\nCSUB        \n";
  std::string expected = "M00\nP\nC00\n";
  for (int k = 0; k < 20; ++k) {
    commands += fmt::format("O01FILE{:02}  BIN\nW040000010\nX0\n", k);
    expected += "O00+\nW00\nX00\n";
  }
  commands += "C..         \n";
  expected += "C00\n";
  for (int k = 0; k < 16; ++k) {  // SUB takes one entry of the root already
    commands += fmt::format("O01ROOT{:02}  BIN\nX0\n", k);
    expected += k < 15 ? "O00+\nX00\n" : "O16-\nX1A\n";
  }
  auto sd = OpenCard(v.image);
  ShellRun r = RunShell(GetParam(), sd.get(), commands);
  EXPECT_EQ(r.output, expected);
  EXPECT_EQ(Fsck(v), "");
  DirEntry sub = Find(v, "SUB        ");
  EXPECT_EQ(Chain(v, sub.cluster).size(), 2u);
  for (int k : {0, 13, 14, 19}) {
    EXPECT_EQ(Type(v, fmt::format("SUB/FILE{:02}.BIN", k)), Pattern(16, 0x51)) << k;
  }
  EXPECT_EQ(Type(v, "ROOT14.BIN"), std::vector<uint8_t>{});
}

// A card with room for 20 more clusters: the 21st block fails with
// LIB_FAT16_R_DISK_FULL, and closing the file leaves a clean volume with
// the 20 blocks in it.
TEST_P(WriteTest, FullCard) {
  TempDir dir;
  Volume v = MakeSuperfloppy(dir.Path("card.img"), 4096, 1);
  Fat16Layout l = ReadLayout(v);
  uint64_t dataSectors = v.sectors - (l.Cluster(2) - l.base) / 512;
  Put(v, "FILLER.BIN", Pattern((dataSectors - 20) * 512, 9));
  auto sd = OpenCard(v.image);
  ShellRun r = RunShell(GetParam(), sd.get(),
                        "M0\nP4000020061\nO01BIG     BIN\nY040000100\nX0\n"
                        "O11MORE    BIN\nW140000200\nX1\n");
  EXPECT_EQ(r.output, "M00\nP\nO00+\nY17 0014\nX00\nO00+\nW17\nX00\n");
  EXPECT_EQ(Fsck(v), "");
  std::vector<uint8_t> expected;
  for (int k = 0; k < 20; ++k) {
    std::vector<uint8_t> block = Pattern(512, 0x61);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  EXPECT_EQ(Type(v, "BIG.BIN"), expected);
  EXPECT_EQ(Type(v, "MORE.BIN"), std::vector<uint8_t>{});
}

// A file written and never closed: every LIB_FAT16_WRITE_CLUSTERS_MAX
// clusters ($10 optimised for size, $400 for speed) the card is brought up
// to date, and in between it stays consistent.
TEST_P(WriteTest, UnclosedFileLeavesACleanVolume) {
  TempDir dir;
  Volume v = MakeSuperfloppy(dir.Path("card.img"), 4096, 1);
  auto sd = OpenCard(v.image);
  ShellRun r = RunShell(GetParam(), sd.get(), "M0\nP4000020071\nO01OPEN    BIN\nY040000014\n");
  EXPECT_EQ(r.output, "M00\nP\nO00+\nY00 0014\n");
  EXPECT_EQ(Fsck(v), "");
  size_t blocks = GetParam() == Config::Size ? 16 : 0;
  std::vector<uint8_t> expected;
  for (size_t k = 0; k < blocks; ++k) {
    std::vector<uint8_t> block = Pattern(512, 0x71);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  EXPECT_EQ(Type(v, "OPEN.BIN"), expected);
}

INSTANTIATE_TEST_SUITE_P(Configs, WriteTest, ::testing::Values(Config::Speed, Config::Size), ConfigTestName);

TEST(WriteRefusedTest, WriteProtectedCardAndReadOnlyLibrary) {
  TempDir dir;
  Volume v = MakeSuperfloppy(dir.Path("card.img"), 4096, 1);
  Put(v, "KEEP.BIN", Pattern(100, 1));
  const std::vector<uint8_t> before = ReadFile(v.image);
  {
    auto sd = OpenCard(v.image, sim::SdCardOptions{.writeProtected = true});
    ShellRun r = RunShell(Config::Speed, sd.get(), "M0\nO01NEW     BIN\nO00KEEP    BIN\nR04000\n");
    EXPECT_EQ(r.output, "M00\nO08-\nO00+\n" + ReadLine(100) + "\n");
  }
  {
    auto sd = OpenCard(v.image);
    ShellRun r = RunShell(Config::ReadOnly, sd.get(), "M0\nO01NEW     BIN\nW040000010\n");
    EXPECT_EQ(r.output, "M00\nO1B-\n!\n");
  }
  EXPECT_EQ(ReadFile(v.image), before);
}

}  // namespace
}  // namespace tvx::fat16test
