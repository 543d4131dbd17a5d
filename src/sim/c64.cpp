/*
 * Stands in for a few ROM routines: once Install has claimed the two ROM areas, the CPU calls
 * OnTrap instead of running an instruction there, with pc still at the routine's entry. OnTrap
 * works directly on the CPU's registers and memory, then answers Return, which makes the CPU do
 * the routine's RTS, or Stop, which ends the run. Both reading routines draw on one input
 * position, and printed bytes go to the output string and the screen alike.
 */
#include "sim/c64.h"

#include "sim/screen_editor.h"
#include "sim/vic.h"

#include <fmt/format.h>

namespace tvx::sim {

void C64Traps::Install(Cpu& cpu) {
  cpu.SetTrapPages(0xa0, 0xbf, this);
  cpu.SetTrapPages(0xe0, 0xff, this);
}

uint8_t C64Traps::NextInput(uint8_t whenEmpty) {
  if (inputPos_ >= input_.size()) return whenEmpty;
  return static_cast<uint8_t>(input_[inputPos_++]);
}

TrapAction C64Traps::OnTrap(Cpu& cpu) {
  Registers& r = cpu.regs;
  auto loadA = [&r](uint8_t value) {
    r.a = value;
    r.p &= static_cast<uint8_t>(~(kFlagN | kFlagZ | kFlagC));
    // N is bit 7 of the value itself: $80 sets N, 0 sets Z.
    r.p |= static_cast<uint8_t>((value & kFlagN) | (value == 0 ? kFlagZ : 0));
  };
  switch (r.pc) {
    case kChrout:
      output_.push_back(static_cast<char>(r.a));
      ScreenPrint(cpu.GetMemory(), r.a);
      return TrapAction::Return;
    case kChrin:
      loadA(NextInput(kPetsciiReturn));
      return TrapAction::Return;
    case kGetin:
      loadA(NextInput(0));
      return TrapAction::Return;
    case kStrout: {
      // As the ROM does: the string ends at a zero byte or a double quote,
      // found with an 8-bit index; past 256 bytes the ROM's scan wraps
      // around and never ends, so the run stops instead.
      auto addr = static_cast<uint16_t>(r.a | r.y << 8);
      size_t len = 0;
      // The cast wraps the address, so a string that starts at $fff0 goes on at $0000 after $ffff.
      auto at = [&](size_t i) { return cpu.GetMemory()[static_cast<uint16_t>(addr + i)]; };
      while (len < kStroutMaxScan && at(len) != 0 && at(len) != kPetsciiQuote) ++len;
      if (len == kStroutMaxScan) {
        cpu.StopByTrap(fmt::format("STROUT at ${:04x}: no zero byte or quote within 256 bytes of ${:04x} "
                                   "(the ROM routine would loop forever)",
                                   kStrout, addr));
        return TrapAction::Stop;
      }
      for (size_t i = 0; i < len; ++i) {
        output_.push_back(static_cast<char>(at(i)));
        ScreenPrint(cpu.GetMemory(), at(i));
      }
      return TrapAction::Return;
    }
    case kClrscr:
      output_.push_back(static_cast<char>(kPetsciiClear));
      ScreenClear(cpu.GetMemory());
      return TrapAction::Return;
    case kPlot: {
      Memory& mem = cpu.GetMemory();
      // With C clear, a position outside 25 rows by 40 columns, such as X = 25, leaves the cursor
      // where it was.
      if (r.p & kFlagC) {
        r.x = mem[kKernalCursorRow];
        r.y = mem[kKernalCursorColumn];
      } else if (r.x < 25 && r.y < 40) {
        mem[kKernalCursorRow] = r.x;
        mem[kKernalCursorColumn] = r.y;
      }
      return TrapAction::Return;
    }
    default:
      cpu.StopByTrap(fmt::format("unhandled ROM call at ${:04x}", r.pc));
      return TrapAction::Stop;
  }
}

}  // namespace tvx::sim
