// What the KERNAL's screen editor does with a printed character: the
// characters CHROUT prints appear on the screen as on a C64, at the cursor,
// in the current colour and reverse state, with line wrap and scrolling,
// and the control codes move the cursor, clear the screen, switch reverse,
// colour and the character set. The cursor and colour are kept where the
// KERNAL keeps them ($d3 column, $d6 row, $c7 reverse, $0286 colour, the
// screen page in $0288), so a program can read and set them as usual.
//
// Not modelled: quote and insert mode, the 80-character logical lines the
// KERNAL links two screen lines into, and the cursor blink.
#pragma once

#include "sim/memory.h"

#include <cstdint>

namespace tvx::sim {

// The screen code CHROUT puts on the screen for a printable PETSCII code;
// -1 for a control code.
int PetsciiToScreenCode(uint8_t petscii);

// Prints one PETSCII code onto the screen in mem.
void ScreenPrint(Memory& mem, uint8_t petscii);

// Clears the screen in the current colour and moves the cursor home.
void ScreenClear(Memory& mem);

}  // namespace tvx::sim
