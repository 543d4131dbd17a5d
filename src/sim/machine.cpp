#include "sim/machine.h"

#include <fmt/format.h>

namespace tvx::sim {

C64Machine::C64Machine(const Prg& prg, const C64RunOptions& options)
    : mem_(std::make_unique<Memory>()),
      cpu_(*mem_, CpuOptions{.stop_on_brk = true, .stop_on_self_loop = false}),
      traps_(TextToPetscii(options.input)),
      mmc64_(*mem_, options.card),
      vic_(*mem_),
      max_cycles_(options.max_cycles) {
  // With frames asked for, the run ends after them unless the cycle limit comes first.
  uint64_t frameCycles = options.frames * kPalCyclesPerFrame;
  frames_end_ = options.frames != 0 && frameCycles <= options.max_cycles;
  if (frames_end_) max_cycles_ = frameCycles;
  PowerOnVideo(*mem_);
  // ParsePrg guarantees the data fits.
  mem_->Load(prg.load_address, prg.data);
  traps_.Install(cpu_);
  mmc64_.Install(cpu_);
  vic_.Install(cpu_);
  start_address_ = StartAddress(prg);
  cpu_.regs.pc = start_address_;
  // SYS loads A, X, Y and the status register from these cells before it
  // jumps (all zero after power-on, so the interrupt flag starts clear).
  Memory& mem = *mem_;
  cpu_.regs.a = mem[kSysRegA];
  cpu_.regs.x = mem[kSysRegX];
  cpu_.regs.y = mem[kSysRegY];
  cpu_.regs.p = static_cast<uint8_t>(mem[kSysRegP] | kFlagU);
  cpu_.PushReturnSentinel();
}

StopReason C64Machine::Run() { return cpu_.Run(max_cycles_); }

StopReason C64Machine::Step() {
  if (cpu_.cycles() >= max_cycles_) return StopReason::CycleLimit;
  StopReason r = cpu_.Run(cpu_.cycles() + 1);
  if (r == StopReason::CycleLimit && cpu_.cycles() < max_cycles_) return StopReason::Running;
  return r;
}

C64RunResult C64Machine::Finish(StopReason reason) {
  C64RunResult result;
  result.reason = reason;
  result.frames_done = frames_end_ && reason == StopReason::CycleLimit;
  if (!result.ended()) {
    result.message = reason == StopReason::CycleLimit ? fmt::format("cycle limit of {} reached", max_cycles_)
                                                      : cpu_.stop_message();
  }
  result.output = traps_.output();
  result.cycles = cpu_.cycles();
  result.instructions = cpu_.instructions();
  result.start_address = start_address_;
  result.mmc64_overruns = mmc64_.overruns();
  result.regs = cpu_.regs;
  result.memory = std::move(mem_);
  return result;
}

}  // namespace tvx::sim
