// Where the VIC-II finds what it shows: the 16 KiB bank chosen through CIA
// 2's port A, the video matrix, character set and bitmap chosen by $d018,
// and the character ROM it sees in banks 0 and 2 (here the project's own
// font, font.h). The VIC-II reads only RAM and that ROM, never I/O, so any
// setting shows a defined picture.
#pragma once

#include "sim/memory.h"

#include <cstdint>

namespace tvx::sim {

struct VideoSetup {
  uint16_t bank = 0;      // $0000, $4000, $8000 or $c000
  uint16_t matrix = 0;    // the video matrix, 1,000 screen codes and the sprite pointers after them
  uint16_t charset = 0;   // the character set, 2 KiB
  uint16_t bitmap = 0;    // the bitmap, 8,000 bytes
  bool lowerCase = false; // the character set is the lower-case one (bit 1 of $d018)
};

VideoSetup ReadVideoSetup(const Memory& mem);

// The byte the VIC-II reads at addr (bank included): the character ROM's at
// bank offsets $1000-$1fff of banks 0 and 2, RAM everywhere else.
uint8_t VicRead(const Memory& mem, uint16_t addr);

}  // namespace tvx::sim
