// SHIFTL and SHIFTR: a value shifted left or right by a constant or a byte
// variable, stored in a byte or word variable. Parsing and the byte cases
// live in shift.cpp, the word cases in shift_word.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/context.h"
#include "compiler/operand.h"
#include "compiler/statement.h"

namespace tvx {

struct ShiftRecord {
  bool left = true;
  const char* name = "";  // SHIFTL or SHIFTR, as messages begin
  OperandInfo source;
  OperandInfo amount;  // a byte variable or a constant below 256
  std::string dest;    // the destination's full name
  VarKind destKind = kVarByte;
  const Line* line = nullptr;  // where the warnings of the generation point
};

// Byte destination (shift.cpp).
std::vector<std::string> GenerateByteShift(const ShiftRecord& r, CompilerContext& ctx);
// Word destination, and SHIFTR of a wide source into a byte (shift_word.cpp).
std::vector<std::string> GenerateWordShift(const ShiftRecord& r, CompilerContext& ctx);
std::vector<std::string> GenerateWordToByteShift(const ShiftRecord& r, CompilerContext& ctx);

// Reports the warning for an amount that shifts every bit out.
void WarnAllBitsOut(const ShiftRecord& r, CompilerContext& ctx, int bits);
// "\tlda S" for a variable source, else the immediate low byte.
std::string LoadSourceLow(const ShiftRecord& r);
// Two throw-away labels from the general stack: the loop, then its end.
std::pair<std::string, std::string> DrawLoopLabels(CompilerContext& ctx);

}  // namespace tvx
