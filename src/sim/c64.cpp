#include "sim/c64.h"

#include <fmt/format.h>

namespace tvx::sim {

void C64Traps::Install(Cpu& cpu) {
  cpu.SetTrapPages(0xa0, 0xbf, this);
  cpu.SetTrapPages(0xe0, 0xff, this);
}

uint8_t C64Traps::NextInput(uint8_t when_empty) {
  if (input_pos_ >= input_.size()) return when_empty;
  return static_cast<uint8_t>(input_[input_pos_++]);
}

TrapAction C64Traps::OnTrap(Cpu& cpu) {
  Registers& r = cpu.regs;
  auto load_a = [&r](uint8_t value) {
    r.a = value;
    r.p &= static_cast<uint8_t>(~(kFlagN | kFlagZ | kFlagC));
    r.p |= static_cast<uint8_t>((value & kFlagN) | (value == 0 ? kFlagZ : 0));
  };
  switch (r.pc) {
    case kChrout:
      output_.push_back(static_cast<char>(r.a));
      return TrapAction::Return;
    case kChrin:
      load_a(NextInput(kPetsciiReturn));
      return TrapAction::Return;
    case kGetin:
      load_a(NextInput(0));
      return TrapAction::Return;
    case kStrout: {
      auto addr = static_cast<uint16_t>(r.a | r.y << 8);
      // A string without its terminating zero stops after one pass through memory.
      for (size_t n = 0; n < Memory::kSize && cpu.memory()[addr] != 0; ++n, ++addr) {
        output_.push_back(static_cast<char>(cpu.memory()[addr]));
      }
      return TrapAction::Return;
    }
    case kClrscr:
      output_.push_back(static_cast<char>(kPetsciiClear));
      return TrapAction::Return;
    default:
      cpu.StopByTrap(fmt::format("unhandled ROM call at ${:04x}", r.pc));
      return TrapAction::Stop;
  }
}

}  // namespace tvx::sim
