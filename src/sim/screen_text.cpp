#include "sim/screen_text.h"

#include "sim/video_memory.h"

#include <vector>

namespace tvx::sim {
namespace {

// Screen codes $40-$7f of the upper-case set.
constexpr char32_t kUpperGraphics[64] = {
    0x2500,  0x2660,  0x1fb72, 0x1fb78, 0x1fb77, 0x1fb76, 0x1fb7a, 0x1fb71,  // $40
    0x1fb74, 0x256e,  0x2570,  0x256f,  0x1fb7c, 0x2572,  0x2571,  0x1fb7d,  // $48
    0x1fb7e, 0x25cf,  0x1fb7b, 0x2665,  0x1fb70, 0x256d,  0x2573,  0x25cb,   // $50
    0x2663,  0x1fb75, 0x2666,  0x253c,  0x1fb8c, 0x2502,  0x03c0,  0x25e5,   // $58
    0x00a0,  0x258c,  0x2584,  0x2594,  0x2581,  0x258f,  0x2592,  0x2595,   // $60
    0x1fb8f, 0x25e4,  0x1fb87, 0x251c,  0x2597,  0x2514,  0x2510,  0x2582,   // $68
    0x250c,  0x2534,  0x252c,  0x2524,  0x258e,  0x258d,  0x1fb88, 0x1fb82,  // $70
    0x1fb83, 0x2583,  0x1fb7f, 0x2596,  0x259d,  0x2518,  0x2598,  0x259a,   // $78
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

}  // namespace

char32_t ScreenCodeToUnicode(uint8_t code, bool lowerCase) {
  code &= 0x7f;
  if (code == 0x00) return U'@';
  if (code <= 0x1a) return (lowerCase ? U'a' : U'A') + code - 1;
  switch (code) {
    case 0x1b: return U'[';
    case 0x1c: return U'\u00a3';  // pound sign
    case 0x1d: return U']';
    case 0x1e: return U'\u2191';  // arrow up
    case 0x1f: return U'\u2190';  // arrow left
    default: break;
  }
  if (code < 0x40) return code;  // blank, digits and punctuation as in ASCII
  if (lowerCase) {
    if (code >= 0x41 && code <= 0x5a) return U'A' + code - 0x41;
    switch (code) {
      case 0x5e: return 0x1fb96;  // checkerboard
      case 0x5f: return 0x1fb98;  // diagonal fill, upper left to lower right
      case 0x69: return 0x1fb99;  // diagonal fill, upper right to lower left
      case 0x7a: return 0x2713;   // check mark
      default: break;
    }
  }
  return kUpperGraphics[code - 0x40];
}

std::string ScreenText(const Memory& mem) {
  VideoSetup v = ReadVideoSetup(mem);
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) {
    uint8_t codes[40];
    int end = 0;  // one past the last character that is not a plain blank
    for (int col = 0; col < 40; ++col) {
      codes[col] = VicRead(mem, static_cast<uint16_t>(v.matrix + row * 40 + col));
      if (codes[col] & 0x80 || ScreenCodeToUnicode(codes[col], v.lowerCase) != U' ') end = col + 1;
    }
    std::string line;
    bool reverse = false;
    for (int col = 0; col < end; ++col) {
      bool rev = (codes[col] & 0x80) != 0;
      if (rev != reverse) line += rev ? "{RVS ON}" : "{RVS OFF}";
      reverse = rev;
      AppendUtf8(line, ScreenCodeToUnicode(codes[col], v.lowerCase));
    }
    if (reverse) line += "{RVS OFF}";
    rows.push_back(std::move(line));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

}  // namespace tvx::sim
