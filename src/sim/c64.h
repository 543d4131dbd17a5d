// The C64 mode of the simulator: the KERNAL and BASIC ROM routines a program
// uses for text input and output are served by trap handlers, and any other
// call into ROM space stops the run with a message naming the address.
//
//   $ffd2 CHROUT  appends A to the output
//   $ffcf CHRIN   A = next input byte, 13 when the input is used up
//   $ffe4 GETIN   A = next input byte, 0 when the input is used up
//   $ab1e STROUT  prints the string at A (low) / Y (high), which ends at a
//                 zero byte or a double quote; a string with neither in its
//                 first 256 bytes stops the run (the ROM would hang)
//   $e544 CLRSCR  prints the clear-screen code 147
//   $fff0 PLOT    with C set reads the cursor row into X and column into Y,
//                 with C clear moves the cursor there
//
// What is printed also appears on the screen as the KERNAL's screen editor
// puts it there (screen_editor.h).
//
// Each returns to its caller as RTS does. CHRIN and GETIN set N and Z from A
// and clear C, as a successful read does.
#pragma once

#include "sim/cpu.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace tvx::sim {

inline constexpr uint16_t kChrout = 0xffd2;
inline constexpr uint16_t kChrin = 0xffcf;
inline constexpr uint16_t kGetin = 0xffe4;
inline constexpr uint16_t kStrout = 0xab1e;
inline constexpr uint16_t kClrscr = 0xe544;
inline constexpr uint16_t kPlot = 0xfff0;
inline constexpr uint8_t kPetsciiReturn = 13;
inline constexpr uint8_t kPetsciiClear = 147;
inline constexpr uint8_t kPetsciiQuote = 0x22;
inline constexpr size_t kStroutMaxScan = 256;  // bytes STROUT's 8-bit index reaches

class C64Traps : public TrapHandler {
 public:
  // input: the bytes CHRIN and GETIN hand out, in order.
  explicit C64Traps(std::string input = {}) : input_(std::move(input)) {}

  // Marks the ROM areas $a000-$bfff and $e000-$ffff as trap pages of cpu.
  void Install(Cpu& cpu);

  TrapAction OnTrap(Cpu& cpu) override;

  // The bytes the program printed, as PETSCII.
  const std::string& Output() const { return output_; }

 private:
  uint8_t NextInput(uint8_t whenEmpty);

  std::string input_;
  size_t inputPos_ = 0;
  std::string output_;
};

}  // namespace tvx::sim
