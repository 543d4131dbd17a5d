// SHIFTL and SHIFTR: a value shifted left or right by a constant or a byte
// variable, stored in a byte or word variable. Parsing and the byte cases
// live in shift.cpp, the word cases in shift_word.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/command.h"
#include "compiler/context.h"
#include "compiler/operand.h"

namespace tvx {

class ShiftCommand : public Command {
 public:
  explicit ShiftCommand(bool left);

  bool WillHandle(const Line& line) override;
  CommandShape Shape() const override { return {ParamCount(5) | ParamCount(6), {}}; }
  Status Interpret(const Line& line, CompilerContext& ctx) override;
  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override;

 private:
  // Byte destination.
  std::vector<std::string> generateByteShift(CompilerContext& ctx);
  std::vector<std::string> generateByteCopy() const;
  std::vector<std::string> generateByteShiftConst(uint16_t n) const;
  std::vector<std::string> generateByteShiftVar(CompilerContext& ctx) const;
  // Word destination, and SHIFTR of a wide source into a byte.
  std::vector<std::string> generateWordShift(CompilerContext& ctx);
  std::vector<std::string> generateWordCopy() const;
  std::vector<std::string> generateWordShiftConst(uint16_t n) const;
  std::vector<std::string> generateWordShiftVar(CompilerContext& ctx) const;
  std::vector<std::string> generateWordToByteShift(CompilerContext& ctx);

  // Reports the warning for an amount that shifts every bit out.
  void warnAllBitsOut(CompilerContext& ctx, int bits) const;
  // "\tlda S" for a variable source, else the immediate low byte.
  std::string loadSourceLow() const;
  // Two throw-away labels from the general stack: the loop, then its end.
  static std::pair<std::string, std::string> drawLoopLabels(CompilerContext& ctx);

  bool left_;
  const char* name_;
  OperandInfo source_;
  OperandInfo amount_;
  std::string destVarName_;
  VarKind destVarKind_ = VarByte;
  Line line_;
};

class ShiftLCommand : public ShiftCommand {
 public:
  ShiftLCommand() : ShiftCommand(true) {}
};

class ShiftRCommand : public ShiftCommand {
 public:
  ShiftRCommand() : ShiftCommand(false) {}
};

}  // namespace tvx
