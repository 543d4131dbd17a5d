// A C64 set up to run a program the way RunC64 runs it, kept alive between
// steps: the profiler and the debug adapter run it one instruction at a time
// and look at it in between.
#pragma once

#include <memory>

#include "sim/c64.h"
#include "sim/cpu.h"
#include "sim/mmc64.h"
#include "sim/runner.h"
#include "sim/vic.h"

namespace tvx::sim {

class C64Machine {
 public:
  C64Machine(const Prg& prg, const C64RunOptions& options);

  Cpu& cpu() { return cpu_; }
  Memory& memory() { return *mem_; }
  const std::string& output() const { return traps_.output(); }
  uint64_t max_cycles() const { return max_cycles_; }

  // Runs to the end or the cycle limit.
  StopReason Run();
  // Executes one instruction, or one ROM routine the program called.
  // Returns Running while the program may go on.
  StopReason Step();

  // The result of the run that stopped for reason; the memory moves into it.
  C64RunResult Finish(StopReason reason);

 private:
  std::unique_ptr<Memory> mem_;
  Cpu cpu_;
  C64Traps traps_;
  Mmc64 mmc64_;
  Vic vic_;
  uint64_t max_cycles_;  // the cycle limit, or the end of the frames asked for
  bool frames_end_ = false;
  uint16_t start_address_;
};

}  // namespace tvx::sim
