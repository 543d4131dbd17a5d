// PEEK and PEEKW: read a byte or a little-endian word from memory into a
// variable, through one of the address forms of memaddr.h.
#include "commands/commands.h"
#include "commands/memaddr.h"
#include "commands/util.h"
#include "util/format.h"

namespace tvx {
namespace {

// The spelling of PEEK and PEEKW, in both of their forms.
const char* const kPeek = "PEEK";
const char* const kPeekW = "PEEKW";

// The address and destination words of "PEEK a GIVING d", "PEEK a -> d" or
// "d = PEEK a".
struct PeekWords {
  std::string addr;
  std::string_view dest;
};

Result<PeekWords> SplitPeek(const SplitLine& p, const char* keyword) {
  if (ToUpper(p[0]) == keyword) {
    std::string sep = ToUpper(p[2]);
    if (sep != "GIVING" && sep != "->") {
      return Errorf("%s: parameter #3 must be 'GIVING' or '->', got %q", keyword, p[2]);
    }
    return PeekWords{std::string(p[1]), p[3]};
  }
  return PeekWords{std::string(p[3]), p[0]};
}

struct PeekRecord {
  MemAddress addr;
  std::string dest;  // the destination's full name
  VarKind destKind = kVarByte;
  bool immutableCode = false;  // _P_USE_IMMUTABLE_CODE is on for the line
};

Result<PeekRecord> ParsePeek(const SplitLine& p, CompilerContext& ctx) {
  PeekRecord r;
  r.immutableCode = ImmutableCodeOn(ctx.pragmaSets.Set(p.line.pragmaSetIndex));
  auto words = SplitPeek(p, kPeek);
  if (!words) return words.error();
  auto addr = ParseMemAddress(words->addr, "PEEK", ctx);
  if (!addr) return addr.error();
  r.addr = std::move(*addr);
  Symbol* d = ctx.symbols.Lookup(words->dest, ctx.CurrentScope());
  if (!d) return Errorf("PEEK: unknown destination variable %q", words->dest);
  if (d->IsConst()) return Errorf("PEEK: cannot PEEK into constant %q", words->dest);
  r.dest = d->FullName();
  r.destKind = d->GetVarKind();
  return r;
}

Result<std::vector<std::string>> GeneratePeek(const PeekRecord& r, CompilerContext& ctx) {
  const MemAddress& addr = r.addr;
  if (addr.PatchesCodeByte() && r.immutableCode) return ImmutableCodeError("PEEK");
  const std::string& d = r.dest;
  const bool word = r.destKind == kVarWord;
  std::vector<std::string> out;
  if (addr.isZPPointer) {
    out.push_back(YLoad(addr));
    // Reading through the pointer into the pointer itself: its high byte
    // may only be cleared once the read is done.
    const bool intoPointer = word && d == addr.addrVarName;
    if (word && !intoPointer) {
      if (addr.isOffsetVar || addr.offsetValue != 0) {
        out.push_back("\tldx #0");
        out.push_back(Sprintf("\tstx %s+1", d));
      } else {
        out.push_back(Sprintf("\tsty %s+1", d));
      }
    }
    out.push_back(Sprintf("\tlda (%s),y", addr.addrVarName));
    out.push_back(Sprintf("\tsta %s", d));
    if (intoPointer) {
      out.push_back("\tlda #0");
      out.push_back(Sprintf("\tsta %s+1", d));
    }
    return out;
  }
  if (addr.isAddrVar) {
    std::string l = ctx.generalStack.Push();
    const std::string& a = addr.addrVarName;
    out.push_back(Sprintf("\tlda %s", a));
    out.push_back(Sprintf("\tsta %s+1", l));
    if (addr.addrVarKind == kVarWord) {
      out.push_back(Sprintf("\tlda %s+1", a));
      out.push_back(Sprintf("\tsta %s+2", l));
    }
    out.push_back(l);
    out.push_back(addr.addrVarKind == kVarWord ? "\tlda $ffff" : "\tlda $ff");
  } else {
    out.push_back(Sprintf("\tlda %d", addr.addrValue));
  }
  out.push_back(Sprintf("\tsta %s", d));
  if (word) {
    out.push_back("\tlda #0");
    out.push_back(Sprintf("\tsta %s+1", d));
  }
  return out;
}

struct PeekWRecord {
  MemAddress addr;
  std::string dest;  // the destination's full name, a word
  bool immutableCode = false;
};

Result<PeekWRecord> ParsePeekW(const SplitLine& p, CompilerContext& ctx) {
  PeekWRecord r;
  r.immutableCode = ImmutableCodeOn(ctx.pragmaSets.Set(p.line.pragmaSetIndex));
  auto words = SplitPeek(p, kPeekW);
  if (!words) return words.error();
  auto addr = ParseMemAddress(words->addr, "PEEKW", ctx);
  if (!addr) return addr.error();
  r.addr = std::move(*addr);
  Symbol* d = ctx.symbols.Lookup(words->dest, ctx.CurrentScope());
  if (!d) return Errorf("PEEKW: unknown destination variable %q", words->dest);
  if (d->IsConst()) return Errorf("PEEKW: cannot PEEKW into constant %q", words->dest);
  if (!d->IsWord()) return Errorf("PEEKW: destination %q must be word type", words->dest);
  r.dest = d->FullName();
  if (r.addr.isZPPointer && r.dest == r.addr.addrVarName) {
    return Errorf("PEEKW: cannot read through pointer %q into itself (would corrupt pointer during read)",
                  words->dest);
  }
  return r;
}

Result<std::vector<std::string>> GeneratePeekW(const PeekWRecord& r, CompilerContext& ctx) {
  const MemAddress& addr = r.addr;
  if (addr.PatchesCodeWord() && r.immutableCode) return ImmutableCodeError("PEEKW");
  const std::string& d = r.dest;
  const std::string& a = addr.addrVarName;
  if (addr.isZPPointer) {
    std::vector<std::string> out{YLoad(addr), Sprintf("\tlda (%s),y", a), Sprintf("\tsta %s", d), "\tiny"};
    const bool wrap = SecondByteCanWrap(addr);
    if (wrap) AppendLines(out, StepPointerIfWrapped(a));
    out.push_back(Sprintf("\tlda (%s),y", a));
    out.push_back(Sprintf("\tsta %s+1", d));
    if (wrap) AppendLines(out, StepPointerBack(a));
    return out;
  }
  if (addr.isAddrVar && addr.addrVarKind == kVarByte) {
    return std::vector<std::string>{
        Sprintf("\tldx %s", a), "\tlda $00,x", Sprintf("\tsta %s", d),
        "\tinx",                "\tlda $00,x", Sprintf("\tsta %s+1", d),
    };
  }
  if (addr.isAddrVar) {
    std::string l1 = ctx.generalStack.Push();
    std::string l2 = ctx.generalStack.Push();
    return std::vector<std::string>{
        Sprintf("\tlda %s", a),    Sprintf("\tsta %s+1", l1), Sprintf("\tsta %s+1", l2),
        Sprintf("\tlda %s+1", a),  Sprintf("\tsta %s+2", l1), Sprintf("\tsta %s+2", l2),
        l1,                         "\tlda $ffff",             Sprintf("\tsta %s", d),
        Sprintf("\tinc %s+1", l2), Sprintf("\tbne %s", l2),   Sprintf("\tinc %s+2", l2),
        l2,                         "\tlda $ffff",             Sprintf("\tsta %s+1", d),
    };
  }
  uint16_t next = static_cast<uint16_t>(addr.addrValue + 1);
  return std::vector<std::string>{
      Sprintf("\tlda %d", addr.addrValue),
      Sprintf("\tsta %s", d),
      Sprintf("\tlda %d", next),
      Sprintf("\tsta %s+1", d),
  };
}

}  // namespace

// "PEEK a GIVING d" and "d = PEEK a": the keyword first or third.
Statement PeekStatement() {
  return MakeStatement<ParsePeek, GeneratePeek>({
      .name = kPeek,
      .keywords = {kPeek},
      .keywordCounts = ParamCount(4),
      .shortCounts = ParamCount(4),
      .matches = [](const SplitLine& p, const CompilerContext&) { return p[1] == "=" && EqualFold(p[2], kPeek); },
  });
}

Statement PeekWStatement() {
  return MakeStatement<ParsePeekW, GeneratePeekW>({
      .name = kPeekW,
      .keywords = {kPeekW},
      .keywordCounts = ParamCount(4),
      .shortCounts = ParamCount(4),
      .matches = [](const SplitLine& p, const CompilerContext&) { return p[1] == "=" && EqualFold(p[2], kPeekW); },
  });
}

}  // namespace tvx
