// The project's own 8x8 character font, standing in for the C64's character
// ROM (which is not part of the project): the 128 screen codes of the
// upper-case set and of the lower-case set, each drawn here for this
// project, with the reverse forms ($80-$ff) derived by inverting them.
// Letters and digits have double-width vertical strokes, as the machine's
// own font does, so that text reads the same on a television.
#pragma once

#include <array>
#include <cstdint>

namespace tvx::sim {

// 2 KiB as the VIC-II reads a character set: 8 bytes per screen code,
// top row first, bit 7 the leftmost pixel.
using CharsetImage = std::array<uint8_t, 2048>;

// The upper-case and graphics set (lowerCase false) or the lower- and
// upper-case set.
const CharsetImage& FontCharset(bool lowerCase);

}  // namespace tvx::sim
