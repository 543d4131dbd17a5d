#include "sim/picture.h"

#include "sim/video_memory.h"
#include "sim/vic.h"

namespace tvx::sim {

const std::array<uint32_t, 16> kPalette = {
    0x000000, 0xffffff, 0x68372b, 0x70a4b2, 0x6f3d86, 0x588d43, 0x352879, 0xb8c76f,
    0x6f4f25, 0x433900, 0x9a6759, 0x444444, 0x6c6c6c, 0x9ad284, 0x6c5eb5, 0x959595,
};

namespace {

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 200;

uint8_t Reg(const Memory& mem, int reg) { return mem[static_cast<uint16_t>(kVicBase + reg)]; }
uint8_t RegColor(const Memory& mem, int reg) { return Reg(mem, reg) & 0x0f; }

// One pixel of the display window: its colour and whether it is foreground
// (in front of sprites that have priority bit set).
struct Pixel {
  uint8_t color;
  bool foreground;
};

Pixel WindowPixel(const Memory& mem, const VideoSetup& v, int gx, int gy) {
  uint8_t d011 = Reg(mem, 0x11);
  uint8_t d016 = Reg(mem, 0x16);
  bool ecm = d011 & 0x40, bmm = d011 & 0x20, mcm = d016 & 0x10;
  uint8_t background = RegColor(mem, 0x21);
  if (gx < 0 || gy < 0 || gx >= kWindowWidth || gy >= kWindowHeight) return {background, false};
  int cell = (gy / 8) * 40 + gx / 8;
  int line = gy % 8;
  int bit = gx % 8;
  uint8_t screen = VicRead(mem, static_cast<uint16_t>(v.matrix + cell));
  uint8_t colorRam = mem[static_cast<uint16_t>(kColorRam + cell)] & 0x0f;
  if (ecm && (bmm || mcm)) return {0, false};  // invalid modes show black
  if (bmm) {
    uint8_t bits = VicRead(mem, static_cast<uint16_t>(v.bitmap + cell * 8 + line));
    if (!mcm) {
      bool set = bits & (0x80 >> bit);
      return {static_cast<uint8_t>(set ? screen >> 4 : screen & 0x0f), set};
    }
    int pair = (bits >> (6 - (bit & 6))) & 3;
    static constexpr bool kFront[4] = {false, false, true, true};
    uint8_t colors[4] = {background, static_cast<uint8_t>(screen >> 4), static_cast<uint8_t>(screen & 0x0f), colorRam};
    return {colors[pair], kFront[pair]};
  }
  uint8_t code = ecm ? screen & 0x3f : screen;
  uint8_t bits = VicRead(mem, static_cast<uint16_t>(v.charset + code * 8 + line));
  if (ecm) {
    bool set = bits & (0x80 >> bit);
    return {set ? colorRam : RegColor(mem, 0x21 + (screen >> 6)), set};
  }
  if (mcm && (colorRam & 0x08)) {
    int pair = (bits >> (6 - (bit & 6))) & 3;
    uint8_t colors[4] = {background, RegColor(mem, 0x22), RegColor(mem, 0x23), static_cast<uint8_t>(colorRam & 7)};
    return {colors[pair], pair >= 2};
  }
  bool set = bits & (0x80 >> bit);
  return {set ? colorRam : background, set};
}

void DrawSprites(const Memory& mem, const VideoSetup& v, const std::vector<bool>& foreground, Picture& pic) {
  uint8_t enabled = Reg(mem, 0x15);
  for (int n = 7; n >= 0; --n) {  // sprite 0 is in front, so it is drawn last
    if (!(enabled & (1 << n))) continue;
    bool multi = Reg(mem, 0x1c) & (1 << n);
    bool wide = Reg(mem, 0x1d) & (1 << n);
    bool tall = Reg(mem, 0x17) & (1 << n);
    bool behind = Reg(mem, 0x1b) & (1 << n);
    int x = Reg(mem, 2 * n) | (Reg(mem, 0x10) & (1 << n) ? 0x100 : 0);
    int y = Reg(mem, 2 * n + 1);
    uint16_t data = static_cast<uint16_t>(v.bank + VicRead(mem, static_cast<uint16_t>(v.matrix + 0x3f8 + n)) * 64);
    uint8_t colors[4] = {0, RegColor(mem, 0x25), RegColor(mem, 0x27 + n), RegColor(mem, 0x26)};
    for (int row = 0; row < 21 * (tall ? 2 : 1); ++row) {
      int sy = row / (tall ? 2 : 1);
      for (int col = 0; col < 24 * (wide ? 2 : 1); ++col) {
        int sx = col / (wide ? 2 : 1);
        uint8_t byte = VicRead(mem, static_cast<uint16_t>(data + sy * 3 + sx / 8));
        int colorIndex;
        if (multi) {
          colorIndex = (byte >> (6 - (sx % 8 & 6))) & 3;
        } else {
          colorIndex = byte & (0x80 >> (sx % 8)) ? 2 : 0;
        }
        if (colorIndex == 0) continue;
        // X 24 and Y 50 are the top left corner of the display window.
        int wx = x - 24 + col;
        int wy = y - 50 + row;
        if (wx < 0 || wy < 0 || wx >= kWindowWidth || wy >= kWindowHeight) continue;  // the border covers it
        if (behind && foreground[static_cast<size_t>(wy * kWindowWidth + wx)]) continue;
        pic.colors[static_cast<size_t>((wy + kWindowTop) * pic.width + wx + kWindowLeft)] = colors[colorIndex];
      }
    }
  }
}

}  // namespace

Picture RenderPicture(const Memory& mem) {
  Picture pic;
  uint8_t border = RegColor(mem, 0x20);
  pic.colors.assign(static_cast<size_t>(pic.width * pic.height), border);
  uint8_t d011 = Reg(mem, 0x11);
  if (!(d011 & 0x10)) return pic;  // display switched off: all border
  uint8_t d016 = Reg(mem, 0x16);
  VideoSetup v = ReadVideoSetup(mem);
  int xscroll = d016 & 7;
  int yscroll = (d011 & 7) - 3;  // the default fine scroll is 3
  std::vector<bool> foreground(static_cast<size_t>(kWindowWidth * kWindowHeight));
  for (int wy = 0; wy < kWindowHeight; ++wy) {
    for (int wx = 0; wx < kWindowWidth; ++wx) {
      Pixel p = WindowPixel(mem, v, wx - xscroll, wy - yscroll);
      pic.colors[static_cast<size_t>((wy + kWindowTop) * pic.width + wx + kWindowLeft)] = p.color;
      foreground[static_cast<size_t>(wy * kWindowWidth + wx)] = p.foreground;
    }
  }
  DrawSprites(mem, v, foreground, pic);
  // The 24-row and 38-column windows: the border covers 4 lines at the top
  // and bottom, 7 pixels on the left and 9 on the right.
  int top = kWindowTop + (d011 & 0x08 ? 0 : 4);
  int bottom = kWindowTop + kWindowHeight - (d011 & 0x08 ? 0 : 4);
  int left = kWindowLeft + (d016 & 0x08 ? 0 : 7);
  int right = kWindowLeft + kWindowWidth - (d016 & 0x08 ? 0 : 9);
  for (int y = kWindowTop; y < kWindowTop + kWindowHeight; ++y) {
    for (int x = kWindowLeft; x < kWindowLeft + kWindowWidth; ++x) {
      if (y < top || y >= bottom || x < left || x >= right) pic.colors[static_cast<size_t>(y * pic.width + x)] = border;
    }
  }
  return pic;
}

}  // namespace tvx::sim
