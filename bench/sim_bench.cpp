// Speed of the 6502 interpreter on Klaus Dormann's functional test image
// (30.6 million instructions), and of the C64 mode on a counting loop.
// Target: at least 50 million instructions per second.
//
// usage: sim_bench [RUNS] [IMAGE]
#include "sim/cpu.h"
#include "sim/runner.h"

#include <fmt/format.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kTargetInstructionsPerSecond = 50e6;

// Times are CPU time of this thread, so that other work on the machine
// disturbs the figures less than it would wall-clock time.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Report(const char* name, uint64_t instructions, uint64_t cycles, double seconds) {
  double ips = static_cast<double>(instructions) / seconds;
  fmt::print("{}: {} instructions, {} cycles in {:.3f} s CPU time\n", name, instructions, cycles, seconds);
  fmt::print("  {:.1f} million instructions/s ({:.1f} x the target of {:.0f} million), "
             "{:.1f} simulated MHz (a C64 runs at 0.985 MHz)\n",
             ips / 1e6, ips / kTargetInstructionsPerSecond, kTargetInstructionsPerSecond / 1e6,
             static_cast<double>(cycles) / seconds / 1e6);
}

// An I/O handler that behaves as plain memory.
struct PassThroughIo : tvx::sim::IoHandler {
  tvx::sim::Memory* mem = nullptr;
  uint8_t IoRead(uint16_t addr, uint64_t) override { return (*mem)[addr]; }
  void IoWrite(uint16_t addr, uint8_t value, uint64_t) override { (*mem)[addr] = value; }
};

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::stoi(argv[1]) : 5;
  std::string path = argc > 2 ? argv[2]
                              : std::string(TEVIX_SHARED_DIR) +
                                    "/third_party/6502_functional_tests/6502_functional_test.bin";
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.size() != tvx::sim::Memory::kSize) {
    fmt::print(stderr, "sim_bench: cannot read a 64 KiB image from {}\n", path);
    return 1;
  }

  // Best of several runs of the functional test (plain 6502, no traps); the
  // second time with page $df as an I/O page that passes every access through
  // to memory, to show what the I/O checks of a cartridge cost.
  PassThroughIo passThrough;
  for (bool withIo : {false, true}) {
    double best = 1e30;
    uint64_t instructions = 0, cycles = 0;
    for (int run = 0; run < runs; ++run) {
      tvx::sim::Memory mem;
      mem.Load(0, image);
      passThrough.mem = &mem;
      tvx::sim::Cpu cpu(mem, tvx::sim::CpuOptions{.stopOnBrk = false, .stopOnSelfLoop = true});
      if (withIo) cpu.SetIoPages(0xdf, 0xdf, &passThrough);
      cpu.regs.pc = 0x0400;
      double start = Now();
      tvx::sim::StopReason reason = cpu.Run(1'000'000'000);
      double seconds = Now() - start;
      if (reason != tvx::sim::StopReason::SelfLoop || cpu.StopPc() != 0x3469) {
        fmt::print(stderr, "sim_bench: functional test failed: {} (test ${:02x})\n", cpu.StopMessage(),
                   mem[0x0200]);
        return 1;
      }
      if (seconds < best) best = seconds, instructions = cpu.Instructions(), cycles = cpu.Cycles();
    }
    Report(withIo ? "functional test with an I/O page (best of runs)" : "functional test (best of runs)",
           instructions, cycles, best);
  }

  // C64 mode, where every instruction also checks for ROM traps: a 24-bit
  // counting loop of about 84 million cycles that prints a dot per 65536 steps.
  //   lda #0 / sta $fb / ldy #0 / ldx #0
  //   loop: inx / bne loop / iny / bne loop / lda #'.' / jsr $ffd2 / inc $fb / bne loop / rts
  tvx::sim::Prg prg{0xc000, {0xa9, 0x00, 0x85, 0xfb, 0xa0, 0x00, 0xa2, 0x00, 0xe8, 0xd0, 0xfd, 0xc8,
                             0xd0, 0xfa, 0xa9, 0x2e, 0x20, 0xd2, 0xff, 0xe6, 0xfb, 0xd0, 0xf1, 0x60}};
  double best = 1e30;
  uint64_t instructions = 0, cycles = 0;
  for (int run = 0; run < runs; ++run) {
    double start = Now();
    tvx::sim::C64RunResult result = tvx::sim::RunC64(prg, tvx::sim::C64RunOptions{});
    double seconds = Now() - start;
    if (!result.Returned() || result.output.size() != 256) {
      fmt::print(stderr, "sim_bench: C64 loop failed: {}\n", result.message);
      return 1;
    }
    if (seconds < best) best = seconds, instructions = result.instructions, cycles = result.cycles;
  }
  Report("C64 mode counting loop (best of runs)", instructions, cycles, best);
  return 0;
}
