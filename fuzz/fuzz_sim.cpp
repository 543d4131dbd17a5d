// tevix-run's work on arbitrary program files: split the bytes into load
// address and data, load them, and run from the SYS address (or the load
// address) for a bounded number of cycles with text input for CHRIN/GETIN.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/prg.h"
#include "sim/runner.h"

namespace {

// Cycles per run: enough for loops, ROM calls and self-modifying code to
// show up, few enough for thousands of runs a second.
constexpr uint64_t kFuzzCycles = 200000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto prg = tvx::sim::ParsePrg(std::span<const uint8_t>(data, size));
  if (!prg.ok()) return 0;
  tvx::sim::C64RunOptions opts;
  opts.input = "Y\n12\n";
  opts.max_cycles = kFuzzCycles;
  tvx::sim::C64RunResult run = tvx::sim::RunC64(*prg, opts);
  if (run.cycles > kFuzzCycles + 16) __builtin_trap();  // the bound holds
  tvx::sim::PetsciiToText(run.output);
  return 0;
}
