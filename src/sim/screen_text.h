// The text screen as Unicode text: the 40x25 screen codes of the video
// matrix the VIC-II shows, read as the character set $d018 selects (upper
// case and graphics, or lower and upper case), with the graphic characters
// mapped to their Unicode forms (many in the block Symbols for Legacy
// Computing, U+1FB00-U+1FBFF).
#pragma once

#include "sim/memory.h"

#include <cstdint>
#include <string>

namespace tvx::sim {

// The Unicode character of a screen code $00-$7f (bit 7, reverse, is
// ignored) in the upper-case set (lowerCase false) or the lower-case set.
char32_t ScreenCodeToUnicode(uint8_t code, bool lowerCase);

// The screen as UTF-8 text, one line per row, each ending with a line feed.
// Blanks at the end of a row and empty rows at the end of the screen are
// left out. A run of reverse characters stands between "{RVS ON}" and
// "{RVS OFF}", as PETSCII listings write the control codes that make them.
std::string ScreenText(const Memory& mem);

}  // namespace tvx::sim
