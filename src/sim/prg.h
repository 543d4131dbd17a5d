// C64 program files: two bytes of load address (little endian) followed by
// the bytes to load there. A program loaded at $0801 usually starts with a
// one-line BASIC program "SYS <address>" that enters the machine code.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvx::sim {

inline constexpr uint16_t kBasicStart = 0x0801;
inline constexpr uint8_t kSysToken = 0x9e;

struct Prg {
  uint16_t loadAddress = 0;
  std::vector<uint8_t> data;  // without the load address
};

// Splits a file image into load address and data. Fails when the image is
// shorter than two bytes or the data would run past $ffff.
Result<Prg> ParsePrg(std::span<const uint8_t> image);

// Reads and parses a .prg file.
Result<Prg> ReadPrgFile(const std::string& path);

// The address named by a BASIC start line "SYS <number>" at $0801 (blanks and
// parentheses around the number are allowed), or nothing when the program
// does not begin with one.
std::optional<uint16_t> FindSysAddress(const Prg& prg);

// Where a run of the program starts: its SYS address, else its load address.
uint16_t StartAddress(const Prg& prg);

}  // namespace tvx::sim
