// The picture the VIC-II shows at the end of a run, drawn from memory as it
// stands: border and background colours; standard, multicolour and
// extended-colour text; hires and multicolour bitmaps; the eight sprites
// with multicolour, expansion and priority against the background; the
// bank, matrix, character set and bitmap chosen through CIA 2 and $d018;
// the 24-row and 38-column windows and the fine scroll of $d011/$d016.
// Not drawn: anything that changes during a frame (raster effects), since
// the picture is one still of the end state, and sprite collisions.
//
// The frame is 384x272 pixels, the 320x200 display window at (32, 36), in
// the widely used public PAL palette measured by Pepto (kPalette).
#pragma once

#include "sim/memory.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tvx::sim {

inline constexpr int kPictureWidth = 384;
inline constexpr int kPictureHeight = 272;
inline constexpr int kWindowLeft = 32;
inline constexpr int kWindowTop = 36;

// RGB of the 16 colours: black, white, red, cyan, purple, green, blue,
// yellow, orange, brown, light red, dark grey, grey, light green, light
// blue, light grey.
extern const std::array<uint32_t, 16> kPalette;

struct Picture {
  int width = kPictureWidth;
  int height = kPictureHeight;
  std::vector<uint8_t> colors;  // a colour index 0-15 per pixel, row by row

  uint8_t At(int x, int y) const { return colors[static_cast<size_t>(y * width + x)]; }
};

Picture RenderPicture(const Memory& mem);

}  // namespace tvx::sim
