// Reading FAT16 cards through fat16lib: superfloppies with 1 and 4 sectors
// per cluster and a card with a partition table, in each configuration of
// the library. Every byte read is compared with the file on the host, and
// the memory after each file's end must keep what was there.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fat16/card_tools.h"
#include "fat16/shell_runner.h"

namespace tvx::fat16test {
namespace {

std::string EntryLine(const std::string& name11, int attr, size_t size) {
  return fmt::format("{} {:02X} {:08X}", name11, attr, size);
}

struct HostFile {
  std::string name11;  // as the directory holds it
  std::vector<uint8_t> bytes;
};

// What dirstart and dirnext list for a mask, computed from the raw entries.
std::string Listing(const std::vector<DirEntry>& entries, uint8_t mask) {
  std::string text;
  for (const DirEntry& e : entries) {
    if (e.name[0] == '\xe5' || (e.attr & 0x3f) == 0x0f) continue;
    if (mask == 0 ? (e.attr & 0x08) != 0 : (e.attr & mask) == 0) continue;
    text += EntryLine(e.name, e.attr, e.size) + "\n";
  }
  return text;
}

// The read card: a volume label, files of the interesting sizes, a file
// with a long name, a deleted one, a fragmented one and a subdirectory.
struct ReadCard {
  TempDir dir;
  Volume volume;
  std::vector<HostFile> files;  // in directory order
  std::vector<uint8_t> inner;   // SUB/INNER.TXT

  explicit ReadCard(unsigned spc) {
    // FAT16 needs at least 4085 clusters.
    volume = MakeSuperfloppy(dir.Path("card.img"), spc == 1 ? 4096 : 16384, spc, {"-n", "MYCARD"});
    const size_t cluster = spc * 512;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> put = {
        {"EMPTY.BIN", Pattern(0, 1)},      {"ONE.BIN", Pattern(1, 2)},     {"S511.BIN", Pattern(511, 3)},
        {"S512.BIN", Pattern(512, 4)},     {"S513.BIN", Pattern(513, 5)},  {"MULTI.BIN", Pattern(5000, 6)},
        {"A Long File Name.txt", Pattern(700, 7)}};
    for (const auto& [path, bytes] : put) Put(volume, path, bytes);
    Put(volume, "GONE.TXT", Pattern(100, 8));
    Delete(volume, "GONE.TXT");
    // Holes left by deleted files make the next file fragmented.
    Put(volume, "F1.BIN", Pattern(cluster, 9));
    Put(volume, "GAP1.BIN", Pattern(cluster, 10));
    Put(volume, "F2.BIN", Pattern(cluster, 11));
    Put(volume, "GAP2.BIN", Pattern(2 * cluster, 12));
    Put(volume, "F3.BIN", Pattern(cluster, 13));
    Delete(volume, "GAP1.BIN");
    Delete(volume, "GAP2.BIN");
    Put(volume, "FRAG.BIN", Pattern(4 * cluster + 100, 14));
    MakeDir(volume, "SUB");
    inner = Pattern(300, 15);
    Put(volume, "SUB/INNER.TXT", inner);

    // The files as the root directory lists them, with mtools' short name
    // for the long one.
    for (const DirEntry& e : Entries(volume)) {
      if (e.name[0] == '\xe5' || (e.attr & 0x18) != 0) continue;
      std::vector<uint8_t> bytes = Type(volume, e.name.find('~') != std::string::npos ? "A Long File Name.txt"
                                                                                     : ShortPath(e.name));
      files.push_back({e.name, bytes});
    }
  }

  static std::string ShortPath(const std::string& name11) {
    std::string base = name11.substr(0, 8), ext = name11.substr(8);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    return ext.empty() ? base : base + "." + ext;
  }

  const std::vector<uint8_t>& Bytes(const std::string& name11) const {
    for (const HostFile& f : files) {
      if (f.name11 == name11) return f.bytes;
    }
    static const std::vector<uint8_t> kNone;
    ADD_FAILURE() << "no file " << name11;
    return kNone;
  }
};

// Built once for all tests: reading changes nothing on a card.
const ReadCard& SharedCard(unsigned spc) {
  static std::map<unsigned, std::unique_ptr<ReadCard>> cards;
  std::unique_ptr<ReadCard>& card = cards[spc];
  if (!card) card = std::make_unique<ReadCard>(spc);
  return *card;
}

class ReadTest : public ::testing::TestWithParam<Config> {};

TEST_P(ReadTest, EveryFileToItsLastByte) {
  for (unsigned spc : {1u, 4u}) {
    SCOPED_TRACE(fmt::format("{} sectors per cluster", spc));
    const ReadCard& card = SharedCard(spc);
    ASSERT_EQ(card.files.size(), 11u);
    DirEntry frag = Find(card.volume, "FRAG    BIN");
    std::vector<uint32_t> chain = Chain(card.volume, frag.cluster);
    ASSERT_EQ(chain.size(), 5u);
    bool fragmented = false;
    for (size_t k = 1; k < chain.size(); ++k) fragmented = fragmented || chain[k] != chain[k - 1] + 1;
    ASSERT_TRUE(fragmented) << "the fixture's FRAG.BIN lies in one piece";

    // Each file goes to its own place, followed by 512 bytes of a pattern
    // that must survive the read.
    std::string commands = "M0\n";
    std::string expected = "M00\n";
    std::vector<uint16_t> at;
    uint16_t addr = 0x4000;
    for (const HostFile& f : card.files) {
      at.push_back(addr);
      commands += fmt::format("P{:04X}{:04X}EE\nO00{}\nR0{:04X}\nK0\n", addr + f.bytes.size(), 512, f.name11, addr);
      expected += "P\nO00+\n" + ReadLine(f.bytes.size()) + "\nK\n";
      addr = static_cast<uint16_t>(addr + f.bytes.size() + 512);
    }
    ASSERT_LT(addr, 0xd000);
    auto sd = OpenCard(card.volume.image, {}, true);
    ShellRun r = RunShell(GetParam(), sd.get(), commands);
    EXPECT_EQ(r.output, expected);
    for (size_t k = 0; k < card.files.size(); ++k) {
      const HostFile& f = card.files[k];
      EXPECT_EQ(r.run.PeekBytes(at[k], f.bytes.size()), f.bytes) << f.name11;
      EXPECT_EQ(r.run.PeekBytes(static_cast<uint16_t>(at[k] + f.bytes.size()), 512), Pattern(512, 0xee))
          << "written past the end of " << f.name11;
    }
  }
}

TEST_P(ReadTest, DirectoriesByMask) {
  const ReadCard& card = SharedCard(1);
  auto sd = OpenCard(card.volume.image, {}, true);
  ShellRun r = RunShell(GetParam(), sd.get(),
                        "M0\nD00\nD10\nD08\nD20\n"
                        "CSUB        \nD00\nO00INNER   TXT\nR06000\nC.          \nD10\n"
                        "C..         \nD10\nCS513    BIN\nC..         \nCNOPE       \n");
  const std::vector<DirEntry> root = Entries(card.volume);
  const std::vector<DirEntry> sub = Entries(card.volume, Find(card.volume, "SUB        ").cluster);
  // The fixture holds what the masks must tell apart.
  const std::string labels = Listing(root, 0x08), dirs = Listing(root, 0x10);
  ASSERT_EQ(labels, EntryLine("MYCARD     ", 0x08, 0) + "\n");
  ASSERT_EQ(dirs, EntryLine("SUB        ", 0x10, 0) + "\n");
  ASSERT_NE(Listing(root, 0x20), "");
  EXPECT_EQ(r.output, "M00\n" + Listing(root, 0) + "D00\n" + dirs + "D00\n" + labels + "D00\n" +
                          Listing(root, 0x20) + "D00\n" +
                          "C00\n" + Listing(sub, 0) + "D00\n" + "O00+\n" + ReadLine(300) + "\n" +
                          "C00\n" + Listing(sub, 0x10) + "D00\n" +  // "." stays
                          "C00\n" + dirs + "D00\n" +                // ".." goes back to the root
                          "C13\n"                                    // a file is not a directory
                          "C13\n"                                    // the root has no ".."
                          "C13\n");
  EXPECT_EQ(Listing(sub, 0), EntryLine(".          ", 0x10, 0) + "\n" + EntryLine("..         ", 0x10, 0) + "\n" +
                                 EntryLine("INNER   TXT", 0x20, 300) + "\n");
  EXPECT_EQ(r.run.PeekBytes(0x6000, 300), card.inner);
}

TEST_P(ReadTest, OpenFilesAndDescriptors) {
  const ReadCard& card = SharedCard(1);
  auto sd = OpenCard(card.volume.image, {}, true);
  ShellRun r = RunShell(GetParam(), sd.get(),
                        // two files read in turns
                        "M0\nO00S513    BIN\nO10MULTI   BIN\n"
                        "B04000\nB15000\nB04200\nB15200\nB04400\n"
                        // five descriptors in all
                        "O20ONE     BIN\nO30ONE     BIN\nO40EMPTY   BIN\nO50EMPTY   BIN\n"
                        "K2\nO50NOPE    BIN\nO50EMPTY   BIN\nB50000\nO60S511    BIN\n"
                        // misuse: a mode fopen does not know, a directory, closed and null descriptors
                        "O62ONE     BIN\nX0\nO60SUB        \nB04000\nX0\nB70000\n"
                        // a second mount frees every descriptor
                        "M0\nB15000\nO00S512    BIN\nB04000\n");
  EXPECT_EQ(r.output,
            "M00\nO00+\nO00+\n"
            "B0200 00\nB0200 00\nB0001 00\nB0200 00\nB0000 00\n"
            "O00+\nO00+\nO00+\nO14-\n"
            "K\nO13-\nO00+\nB0000 00\nO14-\n"
            "O1B-\nX00\nO1D-\nB0000 1A\nX1A\nB0000 1A\n"
            "M00\nB0000 1A\nO00+\nB0200 00\n");
  const std::vector<uint8_t>& multi = card.Bytes("MULTI   BIN");
  EXPECT_EQ(r.run.PeekBytes(0x5000, 1024), std::vector<uint8_t>(multi.begin(), multi.begin() + 1024));
  EXPECT_EQ(r.run.Peek(0x4200), card.Bytes("S513    BIN")[512]);
  EXPECT_EQ(r.run.PeekBytes(0x4000, 512), card.Bytes("S512    BIN"));
}

TEST_P(ReadTest, PartitionedCard) {
  TempDir dir;
  std::vector<Volume> parts = MakePartitioned(dir.Path("card.img"), {{4096, 1}, {16384, 4}});
  const std::vector<uint8_t> zero = Pattern(3000, 20), one = Pattern(9000, 21);
  Put(parts[0], "PART0.BIN", zero);
  Put(parts[1], "PART1.BIN", one);
  MakeDir(parts[1], "ONLY1");
  auto sd = OpenCard(parts[0].image);
  ShellRun r = RunShell(GetParam(), sd.get(),
                        "M1\nD00\nO00PART1   BIN\nR04000\n"
                        "M0\nD00\nO00PART0   BIN\nR08000\n"
                        "M2\nD00\nM4\nM0\nO00PART0   BIN\n");
  EXPECT_EQ(r.output, "M00\n" + EntryLine("PART1   BIN", 0x20, 9000) + "\n" + EntryLine("ONLY1      ", 0x10, 0) +
                          "\nD00\nO00+\n" + ReadLine(9000) + "\n" +
                          "M00\n" + EntryLine("PART0   BIN", 0x20, 3000) + "\nD00\nO00+\n" + ReadLine(3000) + "\n" +
                          "M11\nD12\nM11\nM00\nO00+\n");
  EXPECT_EQ(r.run.PeekBytes(0x4000, one.size()), one);
  EXPECT_EQ(r.run.PeekBytes(0x8000, zero.size()), zero);
}

INSTANTIATE_TEST_SUITE_P(Configs, ReadTest, ::testing::Values(Config::Speed, Config::Size, Config::ReadOnly),
                         ConfigTestName);

}  // namespace
}  // namespace tvx::fat16test
