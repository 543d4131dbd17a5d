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
  std::string value;
};

Result<PokeWords> splitPoke(const Line& line, const char* keyword) {
  auto params = ParseParams(line.Text);
  if (!params) return params.error();
  const auto& p = *params;
  if (ToUpper(p[2]) != "WITH" && p[2] != ",") {
    return Errorf("%s: parameter #3 must be 'WITH' or ',', got %q", keyword, p[2]);
  }
  return PokeWords{p[1], p[3]};
}

class PokeCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FourWordsWithKeyword(line, "POKE", false); }
  CommandShape Shape() const override { return {ParamCount(4), {"POKE"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    addr_ = MemAddress{};
    valueVarName_.clear();
    valueVarKind_ = VarByte;
    valueLiteral_ = 0;
    isValueVar_ = false;
    pragmaSet_ = ctx.PragmaSets.Set(line.PragmaSetIndex);
    auto words = splitPoke(line, "POKE");
    if (!words) return words.error();
    auto addr = ParseMemAddress(words->addr, "POKE", ctx);
    if (!addr) return addr.error();
    addr_ = *addr;
    auto v = ParseOperand(words->value, ctx);
    if (!v) return Wrapf(v.error(), "POKE: invalid value: %w");
    if (v->IsVar) {
      isValueVar_ = true;
      valueVarName_ = v->VarName;
      valueVarKind_ = v->Kind;
    } else {
      if (v->Value > 255) return Errorf("POKE: value %d out of byte range (0-255)", v->Value);
      valueLiteral_ = static_cast<uint8_t>(v->Value);
    }
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    if (addr_.PatchesCodeByte() && ImmutableCodeOn(pragmaSet_)) return ImmutableCodeError("POKE");
    std::string load = isValueVar_ ? Sprintf("\tlda %s", valueVarName_)
                                   : Sprintf("\tlda #%d", static_cast<int>(valueLiteral_));
    const std::string& a = addr_.addrVarName;
    if (addr_.isZPPointer) return std::vector<std::string>{YLoad(addr_), load, Sprintf("\tsta (%s),y", a)};
    if (addr_.isAddrVar) {
      std::string l = ctx.GeneralStack.Push();
      std::vector<std::string> out{Sprintf("\tlda %s", a), Sprintf("\tsta %s+1", l)};
      if (addr_.addrVarKind == VarWord) {
        out.push_back(Sprintf("\tlda %s+1", a));
        out.push_back(Sprintf("\tsta %s+2", l));
      }
      out.push_back(load);
      out.push_back(l);
      out.push_back(addr_.addrVarKind == VarWord ? "\tsta $ffff" : "\tsta $ff");
      return out;
    }
    return std::vector<std::string>{load, Sprintf("\tsta %d", addr_.addrValue)};
  }

 private:
  MemAddress addr_;
  std::string valueVarName_;
  VarKind valueVarKind_ = VarByte;
  uint8_t valueLiteral_ = 0;
  bool isValueVar_ = false;
  PragmaSet pragmaSet_;
};

class PokeWCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FourWordsWithKeyword(line, "POKEW", false); }
  CommandShape Shape() const override { return {ParamCount(4), {"POKEW"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    addr_ = MemAddress{};
    valueVarName_.clear();
    valueLiteral_ = 0;
    isValueVar_ = false;
    pragmaSet_ = ctx.PragmaSets.Set(line.PragmaSetIndex);
    auto words = splitPoke(line, "POKEW");
    if (!words) return words.error();
    auto addr = ParseMemAddress(words->addr, "POKEW", ctx);
    if (!addr) return addr.error();
    addr_ = *addr;
    auto v = ParseOperand(words->value, ctx);
    if (!v) return Wrapf(v.error(), "POKEW: invalid value: %w");
    if (v->IsVar) {
      if (v->Kind == VarByte) {
        return Errorf("POKEW: cannot use byte variable %q (use word variable or literal)", words->value);
      }
      isValueVar_ = true;
      valueVarName_ = v->VarName;
    } else {
      valueLiteral_ = v->Value;
    }
    if (addr_.isZPPointer && isValueVar_ && valueVarName_ == addr_.addrVarName) {
      return Errorf("POKEW: writing pointer %q through itself - pointer is both address and value", words->value);
    }
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    if (addr_.PatchesCodeWord() && ImmutableCodeOn(pragmaSet_)) return ImmutableCodeError("POKEW");
    std::string lo = isValueVar_ ? Sprintf("\tlda %s", valueVarName_) : Sprintf("\tlda #$%02x", valueLiteral_ & 0xff);
    std::string hi = isValueVar_ ? Sprintf("\tlda %s+1", valueVarName_) : Sprintf("\tlda #$%02x", valueLiteral_ >> 8);
    const std::string& a = addr_.addrVarName;
    if (addr_.isZPPointer) {
      std::vector<std::string> out{YLoad(addr_), lo, Sprintf("\tsta (%s),y", a), "\tiny"};
      const bool wrap = SecondByteCanWrap(addr_);
      if (wrap) AppendLines(out, StepPointerIfWrapped(a));
      out.push_back(hi);
      out.push_back(Sprintf("\tsta (%s),y", a));
      if (wrap) AppendLines(out, StepPointerBack(a));
      return out;
    }
    if (addr_.isAddrVar && addr_.addrVarKind == VarByte) {
      return std::vector<std::string>{Sprintf("\tldx %s", a), lo, "\tsta $00,x", "\tinx", hi, "\tsta $00,x"};
    }
    if (addr_.isAddrVar) {
      std::string l1 = ctx.GeneralStack.Push();
      std::string l2 = ctx.GeneralStack.Push();
      return std::vector<std::string>{
          Sprintf("\tlda %s", a),    Sprintf("\tsta %s+1", l1), Sprintf("\tsta %s+1", l2),
          Sprintf("\tlda %s+1", a),  Sprintf("\tsta %s+2", l1), Sprintf("\tsta %s+2", l2),
          lo,                        l1,                        "\tsta $ffff",
          hi,                        Sprintf("\tinc %s+1", l2), Sprintf("\tbne %s", l2),
          Sprintf("\tinc %s+2", l2), l2,                        "\tsta $ffff",
      };
    }
    uint16_t next = static_cast<uint16_t>(addr_.addrValue + 1);
    return std::vector<std::string>{lo, Sprintf("\tsta %d", addr_.addrValue), hi, Sprintf("\tsta %d", next)};
  }

 private:
  MemAddress addr_;
  std::string valueVarName_;
  uint16_t valueLiteral_ = 0;
  bool isValueVar_ = false;
  PragmaSet pragmaSet_;
};

}  // namespace

std::unique_ptr<Command> NewPokeCommand() { return std::make_unique<PokeCommand>(); }
std::unique_ptr<Command> NewPokeWCommand() { return std::make_unique<PokeWCommand>(); }

}  // namespace tvx
