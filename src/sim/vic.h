// The VIC-II video chip as a program sees it while it runs, and the state
// the KERNAL leaves the screen in after power-on.
//
// The registers live in memory at $d000-$d02e (mirrored every 64 bytes up
// to $d3ff), where the picture renderer reads them after the run. Reads of
// the raster counter ($d012, and bit 7 of $d011 for bit 8) give the line the
// beam is on at that cycle: PAL timing, 312 lines of 63 cycles counted from
// the start of the run, so a program that waits for a line runs on. The
// raster latch (bit 0 of $d019) is set when the counter passes the compare
// line written to $d012/$d011 and cleared by writing a 1 to it. No
// interrupt is raised and no cycles are stolen from the processor.
#pragma once

#include "sim/cpu.h"
#include "sim/memory.h"

#include <cstdint>

namespace tvx::sim {

inline constexpr uint64_t kPalCyclesPerLine = 63;
inline constexpr uint64_t kPalLines = 312;
inline constexpr uint64_t kPalCyclesPerFrame = kPalCyclesPerLine * kPalLines;  // 19,656

inline constexpr uint16_t kVicBase = 0xd000;
inline constexpr uint16_t kColorRam = 0xd800;
inline constexpr uint16_t kCia2PortA = 0xdd00;
inline constexpr uint16_t kKernalTextColor = 0x0286;   // colour of printed characters
inline constexpr uint16_t kKernalScreenPage = 0x0288;  // high byte of the screen the KERNAL prints to
inline constexpr uint16_t kKernalReverse = 0x00c7;     // non-zero while reverse printing is on
inline constexpr uint16_t kKernalCursorColumn = 0x00d3;
inline constexpr uint16_t kKernalCursorRow = 0x00d6;

// The raster line the beam is on at this cycle of the run.
inline uint16_t RasterLine(uint64_t cycle) {
  return static_cast<uint16_t>((cycle / kPalCyclesPerLine) % kPalLines);
}

// Sets memory as the KERNAL leaves it after power-on and a cleared screen:
// the VIC-II registers (border light blue, background blue, 25 rows and 40
// columns, the screen at $0400 with the upper-case character set), CIA 2's
// port A selecting bank 0, the screen at $0400-$07e7 full of blanks with
// light blue in colour RAM, and the KERNAL's cursor in the top left corner.
void PowerOnVideo(Memory& mem);

class Vic : public IoHandler {
 public:
  explicit Vic(Memory& mem) : mem_(mem) {}

  // Serves the pages $d000-$d3ff of cpu.
  void Install(Cpu& cpu);

  uint8_t IoRead(uint16_t addr, uint64_t cycle) override;
  void IoWrite(uint16_t addr, uint8_t value, uint64_t cycle) override;

 private:
  // Sets the raster latch if the counter reached the compare line after
  // the last look and up to `cycle`.
  void UpdateLatch(uint64_t cycle);

  Memory& mem_;
  uint16_t compare_ = 0;
  uint8_t latch_ = 0;
  uint64_t checked_ = 0;  // the cycle the latch was brought up to
};

}  // namespace tvx::sim
