// Test data at fixed addresses for programs run with RunTvx: the bytes go
// into an ASM block deferred behind the variables, as "* = addr" and "!8"
// lines, so the program's code never runs into them and no code has to run
// to set them up.
//
//   MemImage img;
//   img.PutString(0x3000, "hello");
//   std::string src = "#INCLUDE <c64start.tvx>\n" + img.Source() + "...";
//
// Keep the data clear of the program ($0801 up to a few KiB) and of the
// addresses the program writes to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "util/format.h"

namespace tvx::harness {

struct MemImage {
  std::map<uint16_t, uint8_t> bytes;

  void Put(uint16_t addr, std::string_view data) {
    for (char c : data) bytes[addr++] = static_cast<uint8_t>(c);
  }
  // The string and its terminating zero.
  void PutString(uint16_t addr, std::string_view s) {
    Put(addr, s);
    bytes[static_cast<uint16_t>(addr + s.size())] = 0;
  }
  void Fill(uint16_t addr, size_t len, uint8_t value) {
    for (size_t k = 0; k < len; ++k) bytes[static_cast<uint16_t>(addr + k)] = value;
  }

  // The deferred ASM block, followed by an empty line so that a later ASM
  // block of the program is not joined to it.
  std::string Source() const {
    std::string s = "#PRAGMA _P_ASM_AFTER_VARS 1\nASM\n";
    int next = -1;  // address the current !8 line continues at
    int onLine = 0;
    for (const auto& [addr, value] : bytes) {
      if (addr != next) {
        s += Sprintf("%s*= $%04x\n\t!8 $%02x", onLine ? "\n" : "", addr, value);
        onLine = 1;
      } else if (onLine == 16) {
        s += Sprintf("\n\t!8 $%02x", value);
        onLine = 1;
      } else {
        s += Sprintf(", $%02x", value);
        ++onLine;
      }
      next = addr + 1;
    }
    if (onLine) s += "\n";
    return s + "ENDASM\n#PRAGMA _P_ASM_AFTER_VARS 0\n\n";
  }
};

// A string of n characters cycling through the lower-case letters, so that
// no two neighbours are equal and no byte is 0.
inline std::string Letters(size_t n, size_t from = 0) {
  std::string s;
  for (size_t k = 0; k < n; ++k) s += static_cast<char>('a' + (from + k) % 26);
  return s;
}

}  // namespace tvx::harness
