#include "sim/screen_editor.h"

#include "sim/vic.h"

namespace tvx::sim {
namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25;

struct Cursor {
  int row;
  int col;
};

Cursor ReadCursor(const Memory& mem) {
  int row = mem[kKernalCursorRow];
  int col = mem[kKernalCursorColumn];
  if (row >= kRows) row = kRows - 1;
  // The KERNAL's column runs up to 79 on a linked line; here every line is one screen line.
  if (col >= kColumns) col = kColumns - 1;
  return {row, col};
}

void WriteCursor(Memory& mem, Cursor c) {
  mem[kKernalCursorRow] = static_cast<uint8_t>(c.row);
  mem[kKernalCursorColumn] = static_cast<uint8_t>(c.col);
}

uint16_t ScreenAddr(const Memory& mem, int row, int col) {
  return static_cast<uint16_t>((mem[kKernalScreenPage] << 8) + row * kColumns + col);
}

uint16_t ColorAddr(int row, int col) { return static_cast<uint16_t>(kColorRam + row * kColumns + col); }

void ClearLine(Memory& mem, int row) {
  for (int col = 0; col < kColumns; ++col) {
    mem[ScreenAddr(mem, row, col)] = 0x20;
    mem[ColorAddr(row, col)] = mem[kKernalTextColor];
  }
}

void ScrollUp(Memory& mem) {
  for (int row = 1; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      mem[ScreenAddr(mem, row - 1, col)] = mem[ScreenAddr(mem, row, col)];
      mem[ColorAddr(row - 1, col)] = mem[ColorAddr(row, col)];
    }
  }
  ClearLine(mem, kRows - 1);
}

void NextLine(Memory& mem, Cursor& c) {
  c.col = 0;
  if (c.row == kRows - 1) {
    ScrollUp(mem);
  } else {
    ++c.row;
  }
}

// The colour a control code selects, or -1.
int ColorOfCode(uint8_t code) {
  static constexpr uint8_t kCodes[16] = {144, 5, 28, 159, 156, 30, 31, 158, 129, 149, 150, 151, 152, 153, 154, 155};
  for (int k = 0; k < 16; ++k) {
    if (kCodes[k] == code) return k;
  }
  return -1;
}

}  // namespace

int PetsciiToScreenCode(uint8_t p) {
  if (p >= 0x20 && p <= 0x3f) return p;
  if (p >= 0x40 && p <= 0x5f) return p - 0x40;
  if (p >= 0x60 && p <= 0x7f) return p - 0x20;
  if (p >= 0xa0 && p <= 0xbf) return p - 0x40;
  if (p >= 0xc0 && p <= 0xfe) return p - 0x80;
  if (p == 0xff) return 0x5e;
  return -1;
}

void ScreenClear(Memory& mem) {
  for (int row = 0; row < kRows; ++row) ClearLine(mem, row);
  WriteCursor(mem, {0, 0});
}

void ScreenPrint(Memory& mem, uint8_t petscii) {
  Cursor c = ReadCursor(mem);
  int screenCode = PetsciiToScreenCode(petscii);
  if (screenCode >= 0) {
    if (mem[kKernalReverse]) screenCode |= 0x80;
    mem[ScreenAddr(mem, c.row, c.col)] = static_cast<uint8_t>(screenCode);
    mem[ColorAddr(c.row, c.col)] = mem[kKernalTextColor];
    if (++c.col == kColumns) NextLine(mem, c);
    WriteCursor(mem, c);
    return;
  }
  if (int color = ColorOfCode(petscii); color >= 0) {
    mem[kKernalTextColor] = static_cast<uint8_t>(color);
    return;
  }
  switch (petscii) {
    case 13:   // RETURN
    case 141:  // shifted RETURN
      mem[kKernalReverse] = 0;
      NextLine(mem, c);
      break;
    case 147:  // CLR
      ScreenClear(mem);
      return;
    case 19:  // HOME
      c = {0, 0};
      break;
    case 17:  // cursor down
      if (c.row == kRows - 1) {
        ScrollUp(mem);
      } else {
        ++c.row;
      }
      break;
    case 145:  // cursor up
      if (c.row > 0) --c.row;
      break;
    case 29:  // cursor right
      if (++c.col == kColumns) NextLine(mem, c);
      break;
    case 157:  // cursor left
      if (c.col > 0) {
        --c.col;
      } else if (c.row > 0) {
        --c.row, c.col = kColumns - 1;
      }
      break;
    case 18:  // reverse on
      mem[kKernalReverse] = 1;
      return;
    case 146:  // reverse off
      mem[kKernalReverse] = 0;
      return;
    case 20:  // DEL: the rest of the line moves one to the left
      if (c.col == 0 && c.row == 0) return;
      if (c.col == 0) {
        --c.row, c.col = kColumns - 1;
      } else {
        --c.col;
      }
      for (int col = c.col; col < kColumns - 1; ++col) {
        mem[ScreenAddr(mem, c.row, col)] = mem[ScreenAddr(mem, c.row, col + 1)];
        mem[ColorAddr(c.row, col)] = mem[ColorAddr(c.row, col + 1)];
      }
      mem[ScreenAddr(mem, c.row, kColumns - 1)] = 0x20;
      break;
    case 148:  // INST: a blank opens at the cursor
      for (int col = kColumns - 1; col > c.col; --col) {
        mem[ScreenAddr(mem, c.row, col)] = mem[ScreenAddr(mem, c.row, col - 1)];
        mem[ColorAddr(c.row, col)] = mem[ColorAddr(c.row, col - 1)];
      }
      mem[ScreenAddr(mem, c.row, c.col)] = 0x20;
      break;
    case 14:  // lower and upper case
      mem[0xd018] = static_cast<uint8_t>(mem[0xd018] | 0x02);
      return;
    case 142:  // upper case and graphics
      mem[0xd018] = static_cast<uint8_t>(mem[0xd018] & ~0x02);
      return;
    default:
      return;  // other control codes do nothing on the screen
  }
  WriteCursor(mem, c);
}

}  // namespace tvx::sim
