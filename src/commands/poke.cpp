// POKE and POKEW: write a byte or a little-endian word to memory, through
// one of the address forms of memaddr.h.
#include "commands/commands.h"
#include "commands/memaddr.h"
#include "commands/util.h"
#include "util/format.h"

namespace tvx {
namespace {

// The address and value words of "POKE a WITH v" or "POKE a , v".
struct PokeWords {
  std::string addr;
  std::string_view value;
};

Result<PokeWords> SplitPoke(const SplitLine& p, const char* keyword) {
  if (ToUpper(p[2]) != "WITH" && p[2] != ",") {
    return Errorf("%s: parameter #3 must be 'WITH' or ',', got %q", keyword, p[2]);
  }
  return PokeWords{std::string(p[1]), p[3]};
}

// A byte value: a variable or a literal.
struct PokeRecord {
  MemAddress addr;
  std::string valueVarName;  // the variable's full name; empty for a literal
  uint8_t valueLiteral = 0;
  bool immutableCode = false;  // _P_USE_IMMUTABLE_CODE is on for the line
};

Result<PokeRecord> ParsePoke(const SplitLine& p, CompilerContext& ctx) {
  PokeRecord r;
  r.immutableCode = ImmutableCodeOn(ctx.pragmaSets.Set(p.line.pragmaSetIndex));
  auto words = SplitPoke(p, "POKE");
  if (!words) return words.error();
  auto addr = ParseMemAddress(words->addr, "POKE", ctx);
  if (!addr) return addr.error();
  r.addr = std::move(*addr);
  auto v = ParseOperand(words->value, ctx);
  if (!v) return Wrapf(v.error(), "POKE: invalid value: %w");
  if (v->isVar) {
    r.valueVarName = v->varName;
  } else {
    if (v->value > 255) return Errorf("POKE: value %d out of byte range (0-255)", v->value);
    r.valueLiteral = static_cast<uint8_t>(v->value);
  }
  return r;
}

Result<std::vector<std::string>> GeneratePoke(const PokeRecord& r, CompilerContext& ctx) {
  const MemAddress& addr = r.addr;
  if (addr.PatchesCodeByte() && r.immutableCode) return ImmutableCodeError("POKE");
  std::string load = !r.valueVarName.empty() ? Sprintf("\tlda %s", r.valueVarName)
                                             : Sprintf("\tlda #%d", static_cast<int>(r.valueLiteral));
  const std::string& a = addr.addrVarName;
  if (addr.isZPPointer) return std::vector<std::string>{YLoad(addr), load, Sprintf("\tsta (%s),y", a)};
  if (addr.isAddrVar) {
    std::string l = ctx.generalStack.Push();
    std::vector<std::string> out{Sprintf("\tlda %s", a), Sprintf("\tsta %s+1", l)};
    if (addr.addrVarKind == kVarWord) {
      out.push_back(Sprintf("\tlda %s+1", a));
      out.push_back(Sprintf("\tsta %s+2", l));
    }
    out.push_back(load);
    out.push_back(l);
    out.push_back(addr.addrVarKind == kVarWord ? "\tsta $ffff" : "\tsta $ff");
    return out;
  }
  return std::vector<std::string>{load, Sprintf("\tsta %d", addr.addrValue)};
}

// A word value: a word variable or a literal.
struct PokeWRecord {
  MemAddress addr;
  std::string valueVarName;  // the variable's full name; empty for a literal
  uint16_t valueLiteral = 0;
  bool immutableCode = false;
};

Result<PokeWRecord> ParsePokeW(const SplitLine& p, CompilerContext& ctx) {
  PokeWRecord r;
  r.immutableCode = ImmutableCodeOn(ctx.pragmaSets.Set(p.line.pragmaSetIndex));
  auto words = SplitPoke(p, "POKEW");
  if (!words) return words.error();
  auto addr = ParseMemAddress(words->addr, "POKEW", ctx);
  if (!addr) return addr.error();
  r.addr = std::move(*addr);
  auto v = ParseOperand(words->value, ctx);
  if (!v) return Wrapf(v.error(), "POKEW: invalid value: %w");
  if (v->isVar) {
    if (v->kind == kVarByte) {
      return Errorf("POKEW: cannot use byte variable %q (use word variable or literal)", words->value);
    }
    r.valueVarName = v->varName;
  } else {
    r.valueLiteral = v->value;
  }
  if (r.addr.isZPPointer && !r.valueVarName.empty() && r.valueVarName == r.addr.addrVarName) {
    return Errorf("POKEW: writing pointer %q through itself - pointer is both address and value", words->value);
  }
  return r;
}

Result<std::vector<std::string>> GeneratePokeW(const PokeWRecord& r, CompilerContext& ctx) {
  const MemAddress& addr = r.addr;
  if (addr.PatchesCodeWord() && r.immutableCode) return ImmutableCodeError("POKEW");
  const bool isVar = !r.valueVarName.empty();
  std::string lo = isVar ? Sprintf("\tlda %s", r.valueVarName) : Sprintf("\tlda #$%02x", r.valueLiteral & 0xff);
  std::string hi = isVar ? Sprintf("\tlda %s+1", r.valueVarName) : Sprintf("\tlda #$%02x", r.valueLiteral >> 8);
  const std::string& a = addr.addrVarName;
  if (addr.isZPPointer) {
    std::vector<std::string> out{YLoad(addr), lo, Sprintf("\tsta (%s),y", a), "\tiny"};
    const bool wrap = SecondByteCanWrap(addr);
    if (wrap) AppendLines(out, StepPointerIfWrapped(a));
    out.push_back(hi);
    out.push_back(Sprintf("\tsta (%s),y", a));
    if (wrap) AppendLines(out, StepPointerBack(a));
    return out;
  }
  if (addr.isAddrVar && addr.addrVarKind == kVarByte) {
    return std::vector<std::string>{Sprintf("\tldx %s", a), lo, "\tsta $00,x", "\tinx", hi, "\tsta $00,x"};
  }
  if (addr.isAddrVar) {
    std::string l1 = ctx.generalStack.Push();
    std::string l2 = ctx.generalStack.Push();
    return std::vector<std::string>{
        Sprintf("\tlda %s", a),    Sprintf("\tsta %s+1", l1), Sprintf("\tsta %s+1", l2),
        Sprintf("\tlda %s+1", a),  Sprintf("\tsta %s+2", l1), Sprintf("\tsta %s+2", l2),
        lo,                         l1,                         "\tsta $ffff",
        hi,                         Sprintf("\tinc %s+1", l2), Sprintf("\tbne %s", l2),
        Sprintf("\tinc %s+2", l2), l2,                         "\tsta $ffff",
    };
  }
  uint16_t next = static_cast<uint16_t>(addr.addrValue + 1);
  return std::vector<std::string>{lo, Sprintf("\tsta %d", addr.addrValue), hi, Sprintf("\tsta %d", next)};
}

}  // namespace

Statement PokeStatement() {
  return MakeStatement<ParsePoke, GeneratePoke>({.name = "POKE", .keywords = {"POKE"}, .keywordCounts = ParamCount(4)});
}
Statement PokeWStatement() {
  return MakeStatement<ParsePokeW, GeneratePokeW>(
      {.name = "POKEW", .keywords = {"POKEW"}, .keywordCounts = ParamCount(4)});
}

}  // namespace tvx
