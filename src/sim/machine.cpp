#include "sim/machine.h"

#include <fmt/format.h>

namespace tvx::sim {

C64Machine::C64Machine(const Prg& prg, const C64RunOptions& options)
    : mem_(std::make_unique<Memory>()),
      cpu_(*mem_, CpuOptions{.stopOnBrk = true, .stopOnSelfLoop = false}),
      traps_(TextToPetscii(options.input)),
      mmc64_(*mem_, options.card),
      vic_(*mem_),
      maxCycles_(options.maxCycles) {
  // With frames asked for, the run ends after them unless the cycle limit comes first.
  uint64_t frameCycles = options.frames * kPalCyclesPerFrame;
  framesEnd_ = options.frames != 0 && frameCycles <= options.maxCycles;
  if (framesEnd_) maxCycles_ = frameCycles;
  PowerOnVideo(*mem_);
  // ParsePrg guarantees the data fits.
  mem_->Load(prg.loadAddress, prg.data);
  traps_.Install(cpu_);
  mmc64_.Install(cpu_);
  vic_.Install(cpu_);
  startAddress_ = StartAddress(prg);
  cpu_.regs.pc = startAddress_;
  // SYS loads A, X, Y and the status register from these cells before it
  // jumps (all zero after power-on, so the interrupt flag starts clear).
  Memory& mem = *mem_;
  cpu_.regs.a = mem[kSysRegA];
  cpu_.regs.x = mem[kSysRegX];
  cpu_.regs.y = mem[kSysRegY];
  cpu_.regs.p = static_cast<uint8_t>(mem[kSysRegP] | kFlagU);
  cpu_.PushReturnSentinel();
}

StopReason C64Machine::Run() { return cpu_.Run(maxCycles_); }

StopReason C64Machine::Step() {
  if (cpu_.Cycles() >= maxCycles_) return StopReason::CycleLimit;
  StopReason r = cpu_.Run(cpu_.Cycles() + 1);
  if (r == StopReason::CycleLimit && cpu_.Cycles() < maxCycles_) return StopReason::Running;
  return r;
}

C64RunResult C64Machine::Finish(StopReason reason) {
  C64RunResult result;
  result.reason = reason;
  result.framesDone = framesEnd_ && reason == StopReason::CycleLimit;
  if (!result.Ended()) {
    result.message = reason == StopReason::CycleLimit ? fmt::format("cycle limit of {} reached", maxCycles_)
                                                      : cpu_.StopMessage();
  }
  result.output = traps_.Output();
  result.cycles = cpu_.Cycles();
  result.instructions = cpu_.Instructions();
  result.startAddress = startAddress_;
  result.mmc64Overruns = mmc64_.Overruns();
  result.regs = cpu_.regs;
  result.memory = std::move(mem_);
  return result;
}

}  // namespace tvx::sim
