// One 6502 instruction as text ("lda $c000,x"); undocumented opcodes as
// "!byte $02".
#pragma once

#include <cstdint>
#include <string>

#include "sim/memory.h"

namespace tvx::debug {

struct Disassembled {
  std::string text;
  std::string bytes;  // "ad 00 c0"
  unsigned length = 1;
};

Disassembled Disassemble(const sim::Memory& mem, uint16_t addr);

}  // namespace tvx::debug
