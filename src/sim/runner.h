// Runs a C64 program headlessly: sets up the screen as the KERNAL leaves it
// (vic.h), loads the program, enters it at its start address
// with the registers SYS sets and a sentinel return address on the stack, serves the ROM text routines
// (c64.h) and stops when the program returns with RTS, or earlier on a BRK,
// an undocumented opcode, an unhandled ROM call or the cycle limit; or,
// when frames are asked for, after that many PAL frames. An MMC64
// cartridge (mmc64.h) is always plugged in, with the card given or an empty
// slot.
#pragma once

#include "sim/cpu.h"
#include "sim/memory.h"
#include "sim/prg.h"
#include "sim/sd_card.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tvx::sim {

inline constexpr uint64_t kDefaultMaxCycles = 100'000'000;

// Where BASIC's SYS takes the registers it enters the program with.
inline constexpr uint16_t kSysRegA = 0x030c;
inline constexpr uint16_t kSysRegX = 0x030d;
inline constexpr uint16_t kSysRegY = 0x030e;
inline constexpr uint16_t kSysRegP = 0x030f;

struct C64RunOptions {
  std::string input;  // for CHRIN/GETIN; a line feed is read as PETSCII 13
  uint64_t maxCycles = kDefaultMaxCycles;
  SdCard* card = nullptr;  // in the MMC64's slot; null for an empty slot
  uint64_t frames = 0;     // when not 0, the run ends normally after this many PAL frames
};

struct C64RunResult {
  StopReason reason = StopReason::Running;
  std::string message;  // why the run stopped, empty when the program returned
  std::string output;   // printed bytes as PETSCII
  uint64_t cycles = 0;
  uint64_t instructions = 0;
  uint16_t startAddress = 0;
  uint64_t mmc64Overruns = 0;  // see Mmc64::Overruns()
  bool framesDone = false;  // the run ended after the frames asked for
  Registers regs;                  // at the stop
  std::unique_ptr<Memory> memory;  // at the stop

  bool Returned() const { return reason == StopReason::Returned; }
  // Returned, or ran the frames asked for: a normal end.
  bool Ended() const { return Returned() || framesDone; }
};

C64RunResult RunC64(const Prg& prg, const C64RunOptions& options);

// PETSCII output as text: 13 becomes a line feed, other bytes stay as they are.
std::string PetsciiToText(std::string_view petscii);

// Text input as PETSCII: a line feed becomes 13, other bytes stay as they are.
std::string TextToPetscii(std::string_view text);

}  // namespace tvx::sim
