// The flat 64 KiB address space the simulated 6502 sees. There is no banking
// and no I/O: every address is plain RAM, which keeps reads and writes in the
// interpreter a single array access.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tvx::sim {

struct Memory {
  static constexpr size_t kSize = 0x10000;

  std::array<uint8_t, kSize> bytes{};

  uint8_t& operator[](uint16_t addr) { return bytes[addr]; }
  uint8_t operator[](uint16_t addr) const { return bytes[addr]; }

  // Little-endian word at addr; the high byte comes from addr+1 with 16-bit wrap.
  uint16_t Word(uint16_t addr) const {
    return static_cast<uint16_t>(bytes[addr] | bytes[static_cast<uint16_t>(addr + 1)] << 8);
  }

  // Copies data to addr. Returns false (and copies nothing) when the data
  // would run past $ffff.
  bool Load(uint16_t addr, std::span<const uint8_t> data) {
    if (data.size() > kSize - addr) return false;
    for (size_t k = 0; k < data.size(); ++k) bytes[addr + k] = data[k];
    return true;
  }

  void Clear() { bytes.fill(0); }
};

}  // namespace tvx::sim
