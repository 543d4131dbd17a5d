// One assembler line as the optimizer sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx::opt {

enum class LineKind {
  Blank,        // empty or only a comment
  Label,        // a label alone on its line ("_L3", "+", "-")
  Instruction,  // a 6502 instruction, indented
  Other,        // anything else: pseudo-ops, macro calls, label with code
};

enum class Mode {
  Implied,    // no operand, or the accumulator
  Immediate,  // #value
  Memory,     // an address, zero page or absolute
  Indexed,    // address,x or address,y
  Indirect,   // (address),y  (address,x)  (address)
};

struct Parsed {
  LineKind kind = LineKind::Blank;
  std::string label;     // Label
  std::string mnemonic;  // Instruction, lower case
  std::string operand;   // Instruction, as written, without the mode's decoration for Memory
  Mode mode = Mode::Implied;
};

Parsed ParseLine(std::string_view line);

// The value of an immediate operand's text (after '#') when it is a plain
// number ($hex, %binary, decimal) from 0 to 255.
std::optional<int> ImmediateValue(std::string_view operand);

bool IsBranch(const std::string& mnemonic);  // the eight conditional branches
// The branch that is taken exactly when `mnemonic` is not ("bne" for "beq").
std::string InvertedBranch(const std::string& mnemonic);

// The most bytes the line can assemble to, or nothing when unknown.
std::optional<int> MaxSize(const Parsed& p);

}  // namespace tvx::opt
