#include "sim/runner.h"

#include "sim/c64.h"
#include "sim/mmc64.h"
#include "sim/vic.h"

#include <algorithm>

namespace tvx::sim {

C64RunResult RunC64(const Prg& prg, const C64RunOptions& options) {
  C64RunResult result;
  result.memory = std::make_unique<Memory>();
  Memory& mem = *result.memory;
  PowerOnVideo(mem);
  // ParsePrg guarantees the data fits.
  mem.Load(prg.load_address, prg.data);

  Cpu cpu(mem, CpuOptions{.stop_on_brk = true, .stop_on_self_loop = false});
  C64Traps traps(TextToPetscii(options.input));
  traps.Install(cpu);
  Mmc64 mmc64(mem, options.card);
  mmc64.Install(cpu);
  Vic vic(mem);
  vic.Install(cpu);
  result.start_address = StartAddress(prg);
  cpu.regs.pc = result.start_address;
  // SYS loads A, X, Y and the status register from these cells before it
  // jumps (all zero after power-on, so the interrupt flag starts clear).
  cpu.regs.a = mem[kSysRegA];
  cpu.regs.x = mem[kSysRegX];
  cpu.regs.y = mem[kSysRegY];
  cpu.regs.p = static_cast<uint8_t>(mem[kSysRegP] | kFlagU);
  cpu.PushReturnSentinel();

  uint64_t frameCycles = options.frames * kPalCyclesPerFrame;
  bool framesFirst = options.frames != 0 && frameCycles <= options.max_cycles;
  result.reason = cpu.Run(framesFirst ? frameCycles : options.max_cycles);
  result.frames_done = framesFirst && result.reason == StopReason::CycleLimit;
  if (!result.ended()) result.message = cpu.stop_message();
  result.output = traps.output();
  result.cycles = cpu.cycles();
  result.instructions = cpu.instructions();
  result.mmc64_overruns = mmc64.overruns();
  result.regs = cpu.regs;
  return result;
}

std::string PetsciiToText(std::string_view petscii) {
  std::string text(petscii);
  for (char& ch : text) {
    if (ch == static_cast<char>(kPetsciiReturn)) ch = '\n';
  }
  return text;
}

std::string TextToPetscii(std::string_view text) {
  std::string petscii(text);
  for (char& ch : petscii) {
    if (ch == '\n') ch = static_cast<char>(kPetsciiReturn);
  }
  return petscii;
}

}  // namespace tvx::sim
