// SHIFTL and SHIFTR into a word, and SHIFTR of a wide source into a byte.
// A word is shifted in memory: the destination receives a copy of the
// source and is then shifted bit by bit, or, for 8 and more, a byte moves
// across and the rest is shifted.
#include "commands/let.h"
#include "commands/shift.h"
#include "util/format.h"

namespace tvx {

namespace {

std::vector<std::string> GenerateWordCopy(const ShiftRecord& r) {
  if (r.source.isVar && r.source.varName == r.dest) return {};
  return GenerateAssignment(r.source, r.dest, kVarWord);
}

std::vector<std::string> GenerateWordShiftConst(const ShiftRecord& r, uint16_t n) {
  const std::string& d = r.dest;
  std::vector<std::string> out;
  if (n < 8) {
    out = GenerateWordCopy(r);
    for (uint16_t i = 0; i < n; ++i) {
      if (r.left) {
        out.push_back(Sprintf("\tasl %s", d));
        out.push_back(Sprintf("\trol %s+1", d));
      } else {
        out.push_back(Sprintf("\tlsr %s+1", d));
        out.push_back(Sprintf("\tror %s", d));
      }
    }
    return out;
  }
  if (r.left) {
    // The source's low byte becomes the result's high byte.
    out.push_back(LoadSourceLow(r));
    out.push_back(Sprintf("\tsta %s+1", d));
    out.push_back("\tlda #0");
    out.push_back(Sprintf("\tsta %s", d));
    for (uint16_t i = 8; i < n; ++i) out.push_back(Sprintf("\tasl %s+1", d));
    return out;
  }
  // The source's high byte becomes the result's low byte.
  if (r.source.isVar) {
    out.push_back(r.source.kind == kVarWord ? Sprintf("\tlda %s+1", r.source.varName) : std::string("\tlda #0"));
  } else {
    out.push_back(Sprintf("\tlda #$%02x", r.source.value >> 8));
  }
  out.push_back(Sprintf("\tsta %s", d));
  out.push_back("\tlda #0");
  out.push_back(Sprintf("\tsta %s+1", d));
  for (uint16_t i = 8; i < n; ++i) out.push_back(Sprintf("\tlsr %s", d));
  return out;
}

std::vector<std::string> GenerateWordShiftVar(const ShiftRecord& r, CompilerContext& ctx) {
  const std::string& d = r.dest;
  std::vector<std::string> out = GenerateWordCopy(r);
  auto [loop, end] = DrawLoopLabels(ctx);
  out.push_back(Sprintf("\tldx %s", r.amount.varName));
  out.push_back(Sprintf("\tbeq %s", end));
  out.push_back(loop);
  if (r.left) {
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

}  // namespace

std::vector<std::string> GenerateWordShift(const ShiftRecord& r, CompilerContext& ctx) {
  if (r.amount.isVar) return GenerateWordShiftVar(r, ctx);
  if (r.amount.value == 0) return GenerateWordCopy(r);
  if (r.amount.value < 16) return GenerateWordShiftConst(r, r.amount.value);
  WarnAllBitsOut(r, ctx, 16);
  return {"\tlda #0", Sprintf("\tsta %s", r.dest), Sprintf("\tsta %s+1", r.dest)};
}

std::vector<std::string> GenerateWordToByteShift(const ShiftRecord& r, CompilerContext& ctx) {
  const std::string& d = r.dest;
  // The result's low byte stays in D, its high byte in the accumulator.
  auto loadBoth = [&](std::vector<std::string>& out) {
    out.push_back(LoadSourceLow(r));
    out.push_back(Sprintf("\tsta %s", d));
    if (r.source.isVar) {
      out.push_back(Sprintf("\tlda %s+1", r.source.varName));
    } else {
      out.push_back(Sprintf("\tlda #$%02x", r.source.value >> 8));
    }
  };
  std::vector<std::string> out;
  if (r.amount.isVar) {
    auto [loop, end] = DrawLoopLabels(ctx);
    if (r.amount.varName == d) {
      // The amount is the destination: read it before the low byte lands there.
      out.push_back(Sprintf("\tldx %s", r.amount.varName));
      loadBoth(out);
      out.push_back("\tcpx #0");
    } else {
      loadBoth(out);
      out.push_back(Sprintf("\tldx %s", r.amount.varName));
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
  uint16_t n = r.amount.value;
  if (n == 0) return {LoadSourceLow(r), Sprintf("\tsta %s", d)};
  if (n < 8) {
    loadBoth(out);
    for (uint16_t i = 0; i < n; ++i) {
      out.push_back("\tlsr");
      out.push_back(Sprintf("\tror %s", d));
    }
    return out;
  }
  if (n < 16) {
    if (r.source.isVar) {
      out.push_back(Sprintf("\tlda %s+1", r.source.varName));
    } else {
      out.push_back(Sprintf("\tlda #$%02x", r.source.value >> 8));
    }
    out.push_back(Sprintf("\tsta %s", d));
    for (uint16_t i = 8; i < n; ++i) out.push_back(Sprintf("\tlsr %s", d));
    return out;
  }
  WarnAllBitsOut(r, ctx, 16);
  return {"\tlda #0", Sprintf("\tsta %s", d)};
}

}  // namespace tvx
