#include "sim/vic.h"

namespace tvx::sim {
namespace {

constexpr uint8_t kRegControl1 = 0x11;
constexpr uint8_t kRegRaster = 0x12;
constexpr uint8_t kRegIrqLatch = 0x19;
constexpr uint8_t kRegIrqEnable = 0x1a;
constexpr uint8_t kRegSpriteSprite = 0x1e;
constexpr uint8_t kRegSpriteBackground = 0x1f;
constexpr uint8_t kLastReg = 0x2e;

}  // namespace

void PowerOnVideo(Memory& mem) {
  struct Reg {
    uint16_t addr;
    uint8_t value;
  };
  static constexpr Reg kRegs[] = {
      {0xd011, 0x1b}, {0xd016, 0xc8}, {0xd018, 0x15}, {0xd019, 0x70}, {0xd020, 0x0e}, {0xd021, 0x06},
      {0xd022, 0x01}, {0xd023, 0x02}, {0xd024, 0x03}, {0xd025, 0x04}, {0xd026, 0x00}, {0xd027, 0x01},
      {0xd028, 0x02}, {0xd029, 0x03}, {0xd02a, 0x04}, {0xd02b, 0x05}, {0xd02c, 0x06}, {0xd02d, 0x07},
      {0xd02e, 0x0c}, {kCia2PortA, 0x97}, {kKernalTextColor, 0x0e}, {kKernalScreenPage, 0x04},
  };
  for (const Reg& r : kRegs) mem[r.addr] = r.value;
  for (uint16_t k = 0; k < 1000; ++k) {
    mem[static_cast<uint16_t>(0x0400 + k)] = 0x20;
    mem[static_cast<uint16_t>(kColorRam + k)] = 0x0e;
  }
}

void Vic::Install(Cpu& cpu) { cpu.SetIoPages(0xd0, 0xd3, this); }

void Vic::UpdateLatch(uint64_t cycle) {
  // Lines start at multiples of 63 cycles; line k of the run is raster line
  // k mod 312. Is there a start in (checked_, cycle] on the compare line?
  uint64_t first = checked_ == 0 ? 0 : checked_ / kPalCyclesPerLine + 1;
  uint64_t last = cycle / kPalCyclesPerLine;
  if (cycle >= checked_ && first <= last && compare_ < kPalLines) {
    uint64_t toCompare = (compare_ + kPalLines - first % kPalLines) % kPalLines;
    if (first + toCompare <= last) latch_ |= 0x01;
  }
  checked_ = cycle;
}

uint8_t Vic::IoRead(uint16_t addr, uint64_t cycle) {
  auto reg = static_cast<uint8_t>(addr & 0x3f);
  if (reg > kLastReg) return 0xff;
  uint8_t stored = mem_[static_cast<uint16_t>(kVicBase + reg)];
  uint16_t line = RasterLine(cycle);
  switch (reg) {
    case kRegControl1:
      return static_cast<uint8_t>((stored & 0x7f) | (line & 0x100 ? 0x80 : 0));
    case kRegRaster:
      return static_cast<uint8_t>(line & 0xff);
    case kRegIrqLatch: {
      UpdateLatch(cycle);
      uint8_t pending = latch_ & mem_[kVicBase + kRegIrqEnable] & 0x0f;
      return static_cast<uint8_t>(0x70 | latch_ | (pending ? 0x80 : 0));
    }
    case kRegSpriteSprite:
    case kRegSpriteBackground:
      return 0;  // collisions are not detected
    default:
      return stored;
  }
}

void Vic::IoWrite(uint16_t addr, uint8_t value, uint64_t cycle) {
  auto reg = static_cast<uint8_t>(addr & 0x3f);
  if (reg > kLastReg) return;
  switch (reg) {
    case kRegControl1:
      UpdateLatch(cycle);
      compare_ = static_cast<uint16_t>((compare_ & 0xff) | (value & 0x80 ? 0x100 : 0));
      // Bit 7 belongs to the compare line; reads give the counter's bit 8.
      mem_[kVicBase + kRegControl1] = value & 0x7f;
      return;
    case kRegRaster:
      UpdateLatch(cycle);
      compare_ = static_cast<uint16_t>((compare_ & 0x100) | value);
      return;  // $d012 keeps reading the counter
    case kRegIrqLatch:
      UpdateLatch(cycle);
      latch_ &= static_cast<uint8_t>(~value);
      return;
    default:
      break;
  }
  mem_[static_cast<uint16_t>(kVicBase + reg)] = value;
}

}  // namespace tvx::sim
