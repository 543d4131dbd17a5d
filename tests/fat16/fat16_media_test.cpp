// Bad media: no card, cards that answer errors, volumes that are not FAT16,
// and FAT16 volumes damaged on purpose. Every case ends with its status and
// the program goes on; nothing hangs (the run's cycle limit would show it)
// and no read writes past the end of its file.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fat16/card_tools.h"
#include "fat16/shell_runner.h"

namespace tvx::fat16test {
namespace {

namespace fs = std::filesystem;

TEST(MediaTest, MountFailures) {
  struct Case {
    const char* name;
    std::function<std::string(TempDir&)> image;  // "" for an empty slot
    sim::SdCardOptions card;
    std::string mount;  // the shell's line for "M0"
  };
  auto fat16 = [](TempDir& d) { return MakeSuperfloppy(d.Path("card.img"), 4096, 1).image; };
  const std::vector<Case> cases = {
      {"no card", [](TempDir&) { return std::string(); }, {}, "M02"},
      {"card never ready", fat16, {.idlePolls = 1 << 30}, "M04"},
      {"card answering reads with an error token", fat16, {.readErrorToken = 0x08}, "M06"},
      {"blank card",
       [](TempDir& d) {
         std::ofstream(d.Path("card.img"), std::ios::binary) << std::string(1 << 20, '\0');
         return d.Path("card.img");
       },
       {},
       "M10"},
      {"FAT12 volume",
       [](TempDir& d) {
         MustRun({"mkfs.fat", "-F", "12", "--invariant", "-C", d.Path("card.img"), "1024"});
         return d.Path("card.img");
       },
       {},
       "M10"},
      {"FAT32 volume",
       [](TempDir& d) {
         MustRun({"mkfs.fat", "-F", "32", "-s", "1", "--invariant", "-C", d.Path("card.img"), "40000"});
         return d.Path("card.img");
       },
       {},
       "M10"},
      {"sectors of 1024 bytes",
       [&](TempDir& d) {
         std::string img = fat16(d);
         PatchWord(img, 11, 1024);
         return img;
       },
       {},
       "M10"},
      {"FAT too small for the clusters",
       [&](TempDir& d) {
         std::string img = fat16(d);
         PatchWord(img, 22, 2);  // sectors per FAT
         return img;
       },
       {},
       "M10"},
      {"partition table entry of a FAT12 volume",
       [](TempDir& d) {
         std::string img = d.Path("card.img");
         std::ofstream(img, std::ios::binary).close();
         fs::resize_file(img, 4 << 20);
         MustRun({"sfdisk", "--quiet", img}, "label: dos\nstart=2048, size=4096, type=1\n");
         MustRun({"mkfs.fat", "-F", "12", "--invariant", "--offset=2048", img, "2048"});
         return img;
       },
       {},
       "M10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string image = c.image(dir);
    std::unique_ptr<sim::SdCard> sd = image.empty() ? nullptr : OpenCard(image, c.card);
    ShellRun r = RunShell(Config::Speed, sd.get(), "M0\nD00\nO00ANY     BIN\n");
    EXPECT_EQ(r.output, c.mount + "\nD12\nO12-\n");
  }
}

// The damaged card: files of three clusters and a subdirectory, each damaged
// in its own way; a run reads every file into its own place with a guard
// pattern behind it.
TEST(MediaTest, DamagedVolume) {
  TempDir dir;
  Volume v = MakeSuperfloppy(dir.Path("card.img"), 4096, 1);
  const std::vector<uint8_t> three = Pattern(1536, 1);
  for (const char* name : {"LOOP.BIN", "SHORT.BIN", "BEYOND.BIN", "FREE.BIN", "BADFIRS.BIN", "ONE.BIN",
                           "LONG.BIN", "OK.BIN"}) {
    Put(v, name, three);
  }
  MakeDir(v, "BADDIR");
  auto chain = [&](const std::string& name11) {
    std::vector<uint32_t> c = Chain(v, Find(v, name11).cluster);
    EXPECT_EQ(c.size(), 3u) << name11;
    return c;
  };
  Fat16Layout l = ReadLayout(v);
  auto setLink = [&](uint32_t cluster, uint16_t value) {
    for (unsigned fat = 0; fat < l.nfats; ++fat) PatchWord(v.image, l.FatEntry(fat, cluster), value);
  };
  std::vector<uint32_t> loop = chain("LOOP    BIN"), shortc = chain("SHORT   BIN"), beyond = chain("BEYOND  BIN"),
                        freec = chain("FREE    BIN");
  setLink(loop[2], static_cast<uint16_t>(loop[0]));  // back to the start
  setLink(shortc[1], 0xffff);                        // ends after two clusters
  setLink(beyond[0], 0xff00);                        // past the last cluster
  setLink(freec[1], 0x0000);                         // into a free cluster
  PatchWord(v.image, Find(v, "BADFIRS BIN").offset + 26, 0xffee);
  PatchWord(v.image, Find(v, "ONE     BIN").offset + 26, 1);
  PatchWord(v.image, Find(v, "LONG    BIN").offset + 28, 1024);  // the chain goes on after the size
  PatchWord(v.image, Find(v, "BADDIR     ").offset + 26, 0xfff0);

  struct Read {
    const char* name11;
    std::string lines;  // the shell's lines for opening and reading it
    size_t good;        // bytes that arrive before the error
  };
  const std::vector<Read> reads = {
      {"LOOP    BIN", "O00+\nR 0200 0200 0200 19", 1536},   // the chain does not end with the file
      {"SHORT   BIN", "O00+\nR 0200 0200 0000 19", 1024},   // the chain ends before the file
      {"BEYOND  BIN", "O00+\nR 0200 0000 18", 512},
      {"FREE    BIN", "O00+\nR 0200 0200 0000 18", 1024},
      {"BADFIRS BIN", "O18-\nR 0000 1A", 0},
      {"ONE     BIN", "O18-\nR 0000 1A", 0},
      {"LONG    BIN", "O00+\nR 0200 0200 19", 1024},
      {"OK      BIN", "O00+\n" + ReadLine(1536), 1536},
  };
  std::string commands = "M0\n", expected = "M00\n";
  uint16_t addr = 0x4000;
  for (const Read& rd : reads) {
    commands += fmt::format("P{:04X}{:04X}EE\nO00{}\nR0{:04X}\nK0\n", addr + rd.good, 2048, rd.name11, addr);
    expected += "P\n" + rd.lines + "\nK\n";
    addr = static_cast<uint16_t>(addr + 4096);
  }
  commands += "CBADDIR     \nO00OK      BIN\n";
  expected += "C18\nO00+\n";  // still in the root
  auto sd = OpenCard(v.image);
  ShellRun r = RunShell(Config::Speed, sd.get(), commands);
  EXPECT_EQ(r.output, expected);
  addr = 0x4000;
  for (const Read& rd : reads) {
    EXPECT_EQ(r.run.PeekBytes(addr, rd.good), std::vector<uint8_t>(three.begin(), three.begin() + rd.good))
        << rd.name11;
    EXPECT_EQ(r.run.PeekBytes(static_cast<uint16_t>(addr + rd.good), 2048), Pattern(2048, 0xee))
        << "written past what " << rd.name11 << " delivered";
    addr = static_cast<uint16_t>(addr + 4096);
  }
}

// A subdirectory whose two clusters are full (no end marker) and whose
// chain leads back to its start: scans stop after the 65536 entries a FAT16
// directory can have, finding nothing; an entry before the loop is found.
TEST(MediaTest, DirectoryLoop) {
  TempDir dir;
  Volume v = MakeSuperfloppy(dir.Path("card.img"), 4096, 1);
  MakeDir(v, "LOOPDIR");
  std::vector<std::string> args = {"mcopy", "-i", v.image};
  for (int k = 0; k < 30; ++k) {
    std::string host = dir.Path(fmt::format("F{:02}.BIN", k));
    std::ofstream(host) << k;
    args.push_back(host);
  }
  args.push_back("::LOOPDIR");
  MustRun(args);
  std::vector<uint32_t> c = Chain(v, Find(v, "LOOPDIR    ").cluster);
  ASSERT_EQ(c.size(), 2u);
  ASSERT_EQ(Entries(v, c[1]).size(), 16u) << "the second cluster must be full";
  Fat16Layout l = ReadLayout(v);
  PatchWord(v.image, l.FatEntry(0, c[1]), static_cast<uint16_t>(c[0]));
  auto sd = OpenCard(v.image);
  ShellRun r = RunShell(Config::Speed, sd.get(), "M0\nCLOOPDIR    \nD08\nO00NOPE    BIN\nO00F00     BIN\nR04000\n");
  EXPECT_EQ(r.output, "M00\nC00\nD19\nO19-\nO00+\n" + ReadLine(1) + "\n");
  EXPECT_EQ(r.run.Peek(0x4000), '0');
}

// A card smaller than the volume on it: the card refuses the blocks past its
// end (R1 parameter error), the library reports LIB_MMC64_R_CMD_ERROR.
TEST(MediaTest, CardEndsBeforeTheVolume) {
  TempDir dir;
  Volume v = MakeSuperfloppy(dir.Path("card.img"), 4096, 1);
  Put(v, "FILLER.BIN", Pattern(100000, 1));
  Put(v, "FAR.BIN", Pattern(1000, 2));
  fs::resize_file(v.image, 64 * 1024);
  auto sd = OpenCard(v.image);
  ShellRun r = RunShell(Config::Speed, sd.get(), "M0\nO00FAR     BIN\nR04000\n");
  EXPECT_EQ(r.output, "M00\nO00+\nR 0000 05\n");
}

}  // namespace
}  // namespace tvx::fat16test
