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

  Cpu& GetCpu() { return cpu_; }
  Memory& GetMemory() { return *mem_; }
  const std::string& Output() const { return traps_.Output(); }
  uint64_t MaxCycles() const { return maxCycles_; }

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
  uint64_t maxCycles_;  // the cycle limit, or the end of the frames asked for
  bool framesEnd_ = false;
  uint16_t startAddress_;
};

}  // namespace tvx::sim
