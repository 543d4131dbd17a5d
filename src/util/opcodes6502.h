// The documented 6502 instructions: opcode, length and base cycles for each
// mnemonic and addressing mode, and the reading of an assembler line
// (ACME syntax) into an instruction with its cost.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvx {

enum class AddrMode {
  Implied, Accumulator, Immediate, ZeroPage, ZeroPageX, ZeroPageY,
  Absolute, AbsoluteX, AbsoluteY, Indirect, IndirectX, IndirectY, Relative,
};

struct OpcodeInfo {
  const char* mnemonic;  // lower case
  AddrMode mode;
  uint8_t opcode;
  uint8_t cycles;    // base cycles
  bool extraCycle;   // one more when a page is crossed (a branch: one more when taken, another across a page)
};

// Every documented instruction.
std::span<const OpcodeInfo> AllOpcodes();

// Bytes an instruction takes in a mode: 1, 2 or 3.
int InstructionLength(AddrMode mode);

// The instruction of a mnemonic (any case) in a mode, or nullptr.
const OpcodeInfo* FindOpcode(std::string_view mnemonic, AddrMode mode);
// Whether a word is a 6502 mnemonic.
bool IsMnemonic(std::string_view word);

// The cost of one assembler line.
struct LineCost {
  int bytes = 0;
  int cycles = 0;            // 0 for data and directives
  bool extraCycle = false;   // cycles can be more (page crossing, branch taken)
  bool instruction = false;  // an instruction (else data such as !byte, or nothing)
};

// The cost of an assembler line: an instruction (an operand below 256 that
// is a number, or a name valueOf knows, takes the zero-page form), or the
// data of !byte / !word / !text lines. Labels, comments and other
// directives cost nothing.
LineCost AssemblerLineCost(std::string_view line, const std::function<std::optional<long>(std::string_view)>& valueOf);

}  // namespace tvx
