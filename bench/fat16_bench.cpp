// fat16_bench: read and write throughput of fat16lib on the simulated MMC64,
// in bytes per second of C64 time (985248 cycles per second), for a 64 KiB
// file on FAT16 card images with 1 and 4 sectors per cluster, in the speed-
// and the size-optimised configuration.
//
// Each figure comes from two runs of a program that differ only in the
// measured lines: reading the file block by block (fblockread into one
// 512-byte buffer until it gives 0 bytes), or writing it (fopen for writing
// done before, then 128 blocks of 512 bytes with fblockwrite and fcloses).
// The difference of their cycle counts is the time the lines take, call
// overhead included. The file written is checked with mtype and fsck.fat.
//
// Targets for the speed configuration: reading at least 40 KiB/s, writing
// at least 15 KiB/s. Exit code 1 when a target is missed or a run fails.
//
// usage: fat16_bench   (needs mkfs.fat, mcopy, mtype, fsck.fat)
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/run_tvx.h"
#include "sim/card_storage.h"
#include "sim/sd_card.h"

namespace {

namespace fs = std::filesystem;

constexpr double kCyclesPerSecond = 985248;
constexpr size_t kFileSize = 65536;
constexpr double kReadTarget = 40 * 1024;
constexpr double kWriteTarget = 15 * 1024;

// Runs a shell command with dosfstools and mtools at hand; its output goes
// to `out` (default: nowhere).
bool Tool(const std::string& command, const std::string& out = "/dev/null") {
  std::string full =
      "PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 " + command + " >'" + out + "' 2>/dev/null";
  return std::system(full.c_str()) == 0;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A fresh card image with BENCH.BIN (64 KiB) on it.
bool MakeImage(const std::string& image, unsigned spc, const std::string& hostFile) {
  fs::remove(image);
  unsigned kib = spc == 1 ? 8192 : 32768;
  return Tool(fmt::format("mkfs.fat -F 16 -s {} --invariant -C {} {}", spc, Quote(image), kib)) &&
         Tool(fmt::format("mcopy -i {} {} ::BENCH.BIN", Quote(image), Quote(hostFile)));
}

struct Run {
  bool ok = false;
  uint64_t cycles = 0;
  std::string problem;
  tvx::harness::TvxRunResult result;
};

Run RunWithCard(const std::string& source, const std::string& image) {
  Run run;
  auto storage = tvx::sim::CardStorage::OpenFile(image, false);
  if (!storage.ok()) {
    run.problem = storage.error().message;
    return run;
  }
  tvx::sim::SdCard card(std::move(*storage));
  tvx::harness::TvxRunOptions options;
  options.card = &card;
  run.result = tvx::harness::RunTvx(source, options);
  run.ok = run.result.ok() && run.result.Peek(0xc000) == 0 && run.result.Peek(0xc001) == 0;
  run.cycles = run.result.cycles;
  if (!run.result.ok()) {
    run.problem = run.result.Describe();
  } else if (!run.ok) {
    run.problem = fmt::format("status ${:02x} before, ${:02x} after the measured lines", run.result.Peek(0xc000),
                              run.result.Peek(0xc001));
  }
  return run;
}

// Cycles of `measured` between `setup` and the status check, on a fresh image each run.
bool Measure(const std::string& prelude, const std::string& setup, const std::string& measured, unsigned spc,
             const std::string& dir, const std::string& hostFile, uint64_t* cycles, std::string* imageOut) {
  const std::string image = dir + "/card.img";
  const std::string tail = "POKE $c001 WITH st\n";
  uint64_t base = 0;
  for (bool with : {false, true}) {
    if (!MakeImage(image, spc, hostFile)) {
      fmt::print(stderr, "fat16_bench: cannot make a card image (mkfs.fat, mcopy)\n");
      return false;
    }
    Run run = RunWithCard(prelude + setup + "POKE $c000 WITH st\n" + (with ? measured : "") + tail, image);
    if (!run.ok) {
      fmt::print(stderr, "fat16_bench: {}\n", run.problem);
      return false;
    }
    if (!with) base = run.cycles;
    *cycles = run.cycles - base;
  }
  *imageOut = image;
  return true;
}

double BytesPerSecond(uint64_t cycles) { return static_cast<double>(kFileSize) * kCyclesPerSecond / static_cast<double>(cycles); }

}  // namespace

int main() {
  char pattern[] = "/tmp/tevix-fat16-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string hostFile = dir + "/bench.bin";
  std::vector<uint8_t> data(kFileSize);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 512);
  std::ofstream(hostFile, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), kFileSize);

  const std::string vars = "WORD fd\nWORD count\nBYTE st\nBYTE i\n";
  const std::string readSetup = "lib_fat16_mount_partition(0, st)\nlib_fat16_fopen(fd, \"BENCH   BIN\", 0, st)\n";
  const std::string readLines =
      "count = 512\nWHILE count = 512\n  lib_fat16_fblockread(fd, $4000, count, st)\nWEND\n";
  const std::string writeSetup = "lib_fat16_mount_partition(0, st)\nlib_fat16_fopen(fd, \"OUT     BIN\", 1, st)\n";
  const std::string writeLines =
      "FOR i = 1 TO 128\n  lib_fat16_fblockwrite(fd, $4000, 512, st)\nNEXT\nlib_fat16_fcloses(fd, st)\n";

  struct Config {
    const char* name;
    std::string defines;
    bool targets;
  };
  const Config configs[] = {{"speed", "", true}, {"size", "#DEFINE __LIB_MMC64_OPTIMIZE_SIZE = 1\n", false}};
  bool ok = true;
  fmt::print("fat16lib on the simulated MMC64: a {} KiB file, C64 time at {:.0f} cycles per second\n",
             kFileSize / 1024, kCyclesPerSecond);
  fmt::print("{:<6} {:>12} {:>26} {:>26}\n", "config", "sectors/clu", "read", "write");
  for (const Config& c : configs) {
    const std::string prelude = c.defines + "#INCLUDE <c64start.tvx>\n#INCLUDE <fat16/fat16lib.tvx>\n" + vars;
    for (unsigned spc : {1u, 4u}) {
      uint64_t readCycles = 0, writeCycles = 0;
      std::string image;
      if (!Measure(prelude, readSetup, readLines, spc, dir, hostFile, &readCycles, &image) ||
          !Measure(prelude, writeSetup, writeLines, spc, dir, hostFile, &writeCycles, &image)) {
        ok = false;
        continue;
      }
      // The file written must have its 64 KiB, on a clean volume.
      std::string copy = dir + "/out.bin";
      if (!Tool(fmt::format("mtype -i {} ::OUT.BIN", Quote(image)), copy) ||
          fs::file_size(copy) != kFileSize || !Tool("fsck.fat -n " + Quote(image))) {
        fmt::print(stderr, "fat16_bench: the file written is not right ({} config, {} sectors per cluster)\n",
                   c.name, spc);
        ok = false;
      }
      double read = BytesPerSecond(readCycles), write = BytesPerSecond(writeCycles);
      fmt::print("{:<6} {:>12} {:>8.0f} B/s ({:>5.1f} KiB/s) {:>8.0f} B/s ({:>5.1f} KiB/s)\n", c.name, spc, read,
                 read / 1024, write, write / 1024);
      if (c.targets && (read < kReadTarget || write < kWriteTarget)) ok = false;
    }
  }
  fmt::print("targets for speed: read >= {:.0f} KiB/s, write >= {:.0f} KiB/s: {}\n", kReadTarget / 1024,
             kWriteTarget / 1024, ok ? "met" : "MISSED");
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
