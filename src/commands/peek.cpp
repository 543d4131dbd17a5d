// PEEK and PEEKW: read a byte or a little-endian word from memory into a
// variable, through one of the address forms of memaddr.h.
#include "commands/commands.h"
#include "commands/memaddr.h"
#include "commands/util.h"
#include "util/format.h"

namespace tvx {
namespace {

// The words of a PEEK line: "PEEK a GIVING d", "PEEK a -> d" or "d = PEEK a".
struct PeekWords {
  std::string addr;
  std::string dest;
};

Result<PeekWords> splitPeek(const Line& line, const char* keyword) {
  auto params = ParseParams(line.Text);
  if (!params) return params.error();
  const auto& p = *params;
  if (ToUpper(p[0]) == keyword) {
    std::string sep = ToUpper(p[2]);
    if (sep != "GIVING" && sep != "->") {
      return Errorf("%s: parameter #3 must be 'GIVING' or '->', got %q", keyword, p[2]);
    }
    return PeekWords{p[1], p[3]};
  }
  return PeekWords{p[3], p[0]};
}

class PeekCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FourWordsWithKeyword(line, "PEEK", true); }
  CommandShape Shape() const override { return {ParamCount(4), {}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    addr_ = MemAddress{};
    destVarName_.clear();
    destVarKind_ = VarByte;
    pragmaSet_ = ctx.PragmaSets.Set(line.PragmaSetIndex);
    auto words = splitPeek(line, "PEEK");
    if (!words) return words.error();
    auto addr = ParseMemAddress(words->addr, "PEEK", ctx);
    if (!addr) return addr.error();
    addr_ = *addr;
    Symbol* d = ctx.Symbols.Lookup(words->dest, ctx.CurrentScope());
    if (!d) return Errorf("PEEK: unknown destination variable %q", words->dest);
    if (d->IsConst()) return Errorf("PEEK: cannot PEEK into constant %q", words->dest);
    destVarName_ = d->FullName();
    destVarKind_ = d->GetVarKind();
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    if (addr_.PatchesCodeByte() && ImmutableCodeOn(pragmaSet_)) return ImmutableCodeError("PEEK");
    const std::string& d = destVarName_;
    const bool word = destVarKind_ == VarWord;
    std::vector<std::string> out;
    if (addr_.isZPPointer) {
      out.push_back(YLoad(addr_));
      // Reading through the pointer into the pointer itself: its high byte
      // may only be cleared once the read is done.
      const bool intoPointer = word && d == addr_.addrVarName;
      if (word && !intoPointer) {
        if (addr_.isOffsetVar || addr_.offsetValue != 0) {
          out.push_back("\tldx #0");
          out.push_back(Sprintf("\tstx %s+1", d));
        } else {
          out.push_back(Sprintf("\tsty %s+1", d));
        }
      }
      out.push_back(Sprintf("\tlda (%s),y", addr_.addrVarName));
      out.push_back(Sprintf("\tsta %s", d));
      if (intoPointer) {
        out.push_back("\tlda #0");
        out.push_back(Sprintf("\tsta %s+1", d));
      }
      return out;
    }
    if (addr_.isAddrVar) {
      std::string l = ctx.GeneralStack.Push();
      const std::string& a = addr_.addrVarName;
      out.push_back(Sprintf("\tlda %s", a));
      out.push_back(Sprintf("\tsta %s+1", l));
      if (addr_.addrVarKind == VarWord) {
        out.push_back(Sprintf("\tlda %s+1", a));
        out.push_back(Sprintf("\tsta %s+2", l));
      }
      out.push_back(l);
      out.push_back(addr_.addrVarKind == VarWord ? "\tlda $ffff" : "\tlda $ff");
    } else {
      out.push_back(Sprintf("\tlda %d", addr_.addrValue));
    }
    out.push_back(Sprintf("\tsta %s", d));
    if (word) {
      out.push_back("\tlda #0");
      out.push_back(Sprintf("\tsta %s+1", d));
    }
    return out;
  }

 private:
  MemAddress addr_;
  std::string destVarName_;
  VarKind destVarKind_ = VarByte;
  PragmaSet pragmaSet_;
};

class PeekWCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FourWordsWithKeyword(line, "PEEKW", true); }
  CommandShape Shape() const override { return {ParamCount(4), {}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    addr_ = MemAddress{};
    destVarName_.clear();
    pragmaSet_ = ctx.PragmaSets.Set(line.PragmaSetIndex);
    auto words = splitPeek(line, "PEEKW");
    if (!words) return words.error();
    auto addr = ParseMemAddress(words->addr, "PEEKW", ctx);
    if (!addr) return addr.error();
    addr_ = *addr;
    Symbol* d = ctx.Symbols.Lookup(words->dest, ctx.CurrentScope());
    if (!d) return Errorf("PEEKW: unknown destination variable %q", words->dest);
    if (d->IsConst()) return Errorf("PEEKW: cannot PEEKW into constant %q", words->dest);
    if (!d->IsWord()) return Errorf("PEEKW: destination %q must be word type", words->dest);
    destVarName_ = d->FullName();
    if (addr_.isZPPointer && destVarName_ == addr_.addrVarName) {
      return Errorf("PEEKW: cannot read through pointer %q into itself (would corrupt pointer during read)",
                    words->dest);
    }
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    if (addr_.PatchesCodeWord() && ImmutableCodeOn(pragmaSet_)) return ImmutableCodeError("PEEKW");
    const std::string& d = destVarName_;
    const std::string& a = addr_.addrVarName;
    if (addr_.isZPPointer) {
      std::vector<std::string> out{YLoad(addr_), Sprintf("\tlda (%s),y", a), Sprintf("\tsta %s", d), "\tiny"};
      const bool wrap = SecondByteCanWrap(addr_);
      if (wrap) AppendLines(out, StepPointerIfWrapped(a));
      out.push_back(Sprintf("\tlda (%s),y", a));
      out.push_back(Sprintf("\tsta %s+1", d));
      if (wrap) AppendLines(out, StepPointerBack(a));
      return out;
    }
    if (addr_.isAddrVar && addr_.addrVarKind == VarByte) {
      return std::vector<std::string>{
          Sprintf("\tldx %s", a), "\tlda $00,x", Sprintf("\tsta %s", d),
          "\tinx",                "\tlda $00,x", Sprintf("\tsta %s+1", d),
      };
    }
    if (addr_.isAddrVar) {
      std::string l1 = ctx.GeneralStack.Push();
      std::string l2 = ctx.GeneralStack.Push();
      return std::vector<std::string>{
          Sprintf("\tlda %s", a),    Sprintf("\tsta %s+1", l1), Sprintf("\tsta %s+1", l2),
          Sprintf("\tlda %s+1", a),  Sprintf("\tsta %s+2", l1), Sprintf("\tsta %s+2", l2),
          l1,                        "\tlda $ffff",             Sprintf("\tsta %s", d),
          Sprintf("\tinc %s+1", l2), Sprintf("\tbne %s", l2),   Sprintf("\tinc %s+2", l2),
          l2,                        "\tlda $ffff",             Sprintf("\tsta %s+1", d),
      };
    }
    uint16_t next = static_cast<uint16_t>(addr_.addrValue + 1);
    return std::vector<std::string>{
        Sprintf("\tlda %d", addr_.addrValue),
        Sprintf("\tsta %s", d),
        Sprintf("\tlda %d", next),
        Sprintf("\tsta %s+1", d),
    };
  }

 private:
  MemAddress addr_;
  std::string destVarName_;
  PragmaSet pragmaSet_;
};

}  // namespace

std::unique_ptr<Command> NewPeekCommand() { return std::make_unique<PeekCommand>(); }
std::unique_ptr<Command> NewPeekWCommand() { return std::make_unique<PeekWCommand>(); }

}  // namespace tvx
