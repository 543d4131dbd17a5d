#include "sim/video_memory.h"

#include "sim/font.h"
#include "sim/vic.h"

namespace tvx::sim {

VideoSetup ReadVideoSetup(const Memory& mem) {
  VideoSetup v;
  uint8_t d018 = mem[0xd018];
  v.bank = static_cast<uint16_t>((3 - (mem[kCia2PortA] & 3)) * 0x4000);
  v.matrix = static_cast<uint16_t>(v.bank + (d018 >> 4) * 0x0400);
  v.charset = static_cast<uint16_t>(v.bank + ((d018 >> 1) & 7) * 0x0800);
  v.bitmap = static_cast<uint16_t>(v.bank + (d018 & 0x08 ? 0x2000 : 0));
  v.lowerCase = (d018 & 0x02) != 0;
  return v;
}

uint8_t VicRead(const Memory& mem, uint16_t addr) {
  uint16_t offset = addr & 0x3fff;
  bool romBank = (addr >> 14) == 0 || (addr >> 14) == 2;
  if (romBank && offset >= 0x1000 && offset < 0x2000) {
    return FontCharset(offset >= 0x1800)[offset & 0x07ff];
  }
  return mem[addr];
}

}  // namespace tvx::sim
