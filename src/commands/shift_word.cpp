// SHIFTL and SHIFTR into a word, and SHIFTR of a wide source into a byte.
// A word is shifted in memory: the destination receives a copy of the
// source and is then shifted bit by bit, or, for 8 and more, a byte moves
// across and the rest is shifted.
#include "commands/let.h"
#include "commands/shift.h"
#include "util/format.h"

namespace tvx {

std::vector<std::string> ShiftCommand::generateWordShift(CompilerContext& ctx) {
  if (amount_.IsVar) return generateWordShiftVar(ctx);
  if (amount_.Value == 0) return generateWordCopy();
  if (amount_.Value < 16) return generateWordShiftConst(amount_.Value);
  warnAllBitsOut(ctx, 16);
  return {"\tlda #0", Sprintf("\tsta %s", destVarName_), Sprintf("\tsta %s+1", destVarName_)};
}

std::vector<std::string> ShiftCommand::generateWordCopy() const {
  if (source_.IsVar && source_.VarName == destVarName_) return {};
  return GenerateAssignment(source_, destVarName_, VarWord);
}

std::vector<std::string> ShiftCommand::generateWordShiftConst(uint16_t n) const {
  const std::string& d = destVarName_;
  std::vector<std::string> out;
  if (n < 8) {
    out = generateWordCopy();
    for (uint16_t i = 0; i < n; ++i) {
      if (left_) {
        out.push_back(Sprintf("\tasl %s", d));
        out.push_back(Sprintf("\trol %s+1", d));
      } else {
        out.push_back(Sprintf("\tlsr %s+1", d));
        out.push_back(Sprintf("\tror %s", d));
      }
    }
    return out;
  }
  if (left_) {
    // The source's low byte becomes the result's high byte.
    out.push_back(loadSourceLow());
    out.push_back(Sprintf("\tsta %s+1", d));
    out.push_back("\tlda #0");
    out.push_back(Sprintf("\tsta %s", d));
    for (uint16_t i = 8; i < n; ++i) out.push_back(Sprintf("\tasl %s+1", d));
    return out;
  }
  // The source's high byte becomes the result's low byte.
  if (source_.IsVar) {
    out.push_back(source_.Kind == VarWord ? Sprintf("\tlda %s+1", source_.VarName) : std::string("\tlda #0"));
  } else {
    out.push_back(Sprintf("\tlda #$%02x", source_.Value >> 8));
  }
  out.push_back(Sprintf("\tsta %s", d));
  out.push_back("\tlda #0");
  out.push_back(Sprintf("\tsta %s+1", d));
  for (uint16_t i = 8; i < n; ++i) out.push_back(Sprintf("\tlsr %s", d));
  return out;
}

std::vector<std::string> ShiftCommand::generateWordShiftVar(CompilerContext& ctx) const {
  const std::string& d = destVarName_;
  std::vector<std::string> out = generateWordCopy();
  auto [loop, end] = drawLoopLabels(ctx);
  out.push_back(Sprintf("\tldx %s", amount_.VarName));
  out.push_back(Sprintf("\tbeq %s", end));
  out.push_back(loop);
  if (left_) {
    out.push_back(Sprintf("\tasl %s", d));
    out.push_back(Sprintf("\trol %s+1", d));
  } else {
    out.push_back(Sprintf("\tlsr %s+1", d));
    out.push_back(Sprintf("\tror %s", d));
  }
  out.push_back("\tdex");
  out.push_back(Sprintf("\tbne %s", loop));
  out.push_back(end);
  return out;
}

std::vector<std::string> ShiftCommand::generateWordToByteShift(CompilerContext& ctx) {
  const std::string& d = destVarName_;
  // The result's low byte stays in D, its high byte in the accumulator.
  auto loadBoth = [&](std::vector<std::string>& out) {
    out.push_back(loadSourceLow());
    out.push_back(Sprintf("\tsta %s", d));
    if (source_.IsVar) {
      out.push_back(Sprintf("\tlda %s+1", source_.VarName));
    } else {
      out.push_back(Sprintf("\tlda #$%02x", source_.Value >> 8));
    }
  };
  std::vector<std::string> out;
  if (amount_.IsVar) {
    auto [loop, end] = drawLoopLabels(ctx);
    if (amount_.VarName == d) {
      // The amount is the destination: read it before the low byte lands there.
      out.push_back(Sprintf("\tldx %s", amount_.VarName));
      loadBoth(out);
      out.push_back("\tcpx #0");
    } else {
      loadBoth(out);
      out.push_back(Sprintf("\tldx %s", amount_.VarName));
    }
    out.push_back(Sprintf("\tbeq %s", end));
    out.push_back(loop);
    out.push_back("\tlsr");
    out.push_back(Sprintf("\tror %s", d));
    out.push_back("\tdex");
    out.push_back(Sprintf("\tbne %s", loop));
    out.push_back(end);
    return out;
  }
  uint16_t n = amount_.Value;
  if (n == 0) return {loadSourceLow(), Sprintf("\tsta %s", d)};
  if (n < 8) {
    loadBoth(out);
    for (uint16_t i = 0; i < n; ++i) {
      out.push_back("\tlsr");
      out.push_back(Sprintf("\tror %s", d));
    }
    return out;
  }
  if (n < 16) {
    if (source_.IsVar) {
      out.push_back(Sprintf("\tlda %s+1", source_.VarName));
    } else {
      out.push_back(Sprintf("\tlda #$%02x", source_.Value >> 8));
    }
    out.push_back(Sprintf("\tsta %s", d));
    for (uint16_t i = 8; i < n; ++i) out.push_back(Sprintf("\tlsr %s", d));
    return out;
  }
  warnAllBitsOut(ctx, 16);
  return {"\tlda #0", Sprintf("\tsta %s", d)};
}

}  // namespace tvx
