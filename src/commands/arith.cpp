// ADD, SUBTRACT, AND, OR and XOR: a destination computed from two operands,
// in the keyword form (ADD a TO b GIVING c) or the short form (c = a + b).
// The code runs through the accumulator, low byte first; for a word
// destination the high byte follows, with the carry flowing into it for ADD
// and SUBTRACT. Two operands known at compile time are folded.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/name_hints.h"
#include "compiler/value_warnings.h"
#include "util/format.h"

namespace tvx {
namespace {

enum class ArithOp { Add, Subtract, And, Or, Xor };

// What tells the five statements apart.
struct ArithSpec {
  ArithOp op;
  const char* name;                              // message prefix
  std::vector<const char*> keywords;   // token 1 of the keyword form
  std::vector<const char*> joinWords;  // token 3 of the keyword form
  const char* joinText;                          // how the join words are listed in messages
  const char* opToken;                           // token 4 of the short form
  const char* mnemonic;
  const char* firstLine;                         // "\tclc", "\tsec" or empty
};

const ArithSpec kAdd{ArithOp::Add, "ADD", {"ADD"}, {"TO", "+"}, "'TO' or '+'", "+", "adc", "\tclc"};
const ArithSpec kSubtract{ArithOp::Subtract, "SUBTRACT", {"SUBTRACT", "SUBT"}, {"FROM", "-"}, "'FROM' or '-'",
                          "-", "sbc", "\tsec"};
const ArithSpec kAnd{ArithOp::And, "AND", {"AND"}, {"WITH"}, "'WITH'", "&", "and", ""};
const ArithSpec kOr{ArithOp::Or, "OR", {"OR"}, {"WITH"}, "'WITH'", "|", "ora", ""};
const ArithSpec kXor{ArithOp::Xor, "XOR", {"XOR"}, {"WITH"}, "'WITH'", "^", "eor", ""};

bool OneOf(std::string_view word, const std::vector<const char*>& list) {
  for (const char* w : list) {
    if (word == w) return true;
  }
  return false;
}

// The same, ignoring the case of `word` (the list is upper case).
bool OneOfFold(std::string_view word, const std::vector<const char*>& list) {
  for (const char* w : list) {
    if (EqualFold(word, w)) return true;
  }
  return false;
}

// A byte variable, or a constant or expression below 256.
bool ByteSized(const OperandInfo& o) { return o.IsVar ? o.Kind == VarByte : o.Value < 256; }

class ArithCommand : public Command {
 public:
  explicit ArithCommand(const ArithSpec& spec) : spec_(spec) {}

  CommandShape Shape() const override { return {ParamCount(5) | ParamCount(6), {}}; }

  bool WillHandle(const Line& line) override {
    const auto& p = SplitOrEmpty(line);
    if (p.empty()) return false;
    if (p.size() == 6 && OneOfFold(p[0], spec_.keywords)) return true;
    return p.size() == 5 && p[1] == "=" && p[3] == spec_.opToken;
  }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    param1_ = OperandInfo{};
    param2_ = OperandInfo{};
    destVarName_.clear();
    auto params = ParseParams(line.Text);
    if (!params) return params.error();
    const auto& p = *params;
    ScopeList scope = ctx.CurrentScope();
    const char* n = spec_.name;

    std::string dest, src1, src2;
    std::string err1 = "param1", err2 = "param2";
    if (!p.empty() && OneOf(ToUpper(p[0]), spec_.keywords)) {
      if (p.size() != 6) return Errorf("%s: wrong number of parameters (%d), expected 6", n, p.size());
      std::string join = ToUpper(p[2]);
      if (!OneOf(join, spec_.joinWords)) {
        return Errorf("%s: parameter #3 must be %s, got %q", n, spec_.joinText, p[2]);
      }
      std::string giving = ToUpper(p[4]);
      if (giving != "GIVING" && giving != "->") {
        return Errorf("%s: parameter #5 must be 'GIVING' or '->', got %q", n, p[4]);
      }
      dest = p[5];
      src1 = p[1];
      src2 = p[3];
      if (spec_.op == ArithOp::Subtract) {
        // "a FROM b" reads b minus a; "a - b" reads a minus b.
        if (join == "FROM") std::swap(src1, src2);
        err1 = "minuend";
        err2 = "subtrahend";
      }
    } else {
      if (p.size() != 5) return Errorf("%s: wrong number of parameters (%d), expected 5", n, p.size());
      if (p[1] != "=") return Errorf("%s: expected '=' at position 2, got %q", n, p[1]);
      if (p[3] != spec_.opToken) {
        return Errorf("%s: expected '%s' at position 4, got %q", n, spec_.opToken, p[3]);
      }
      dest = p[0];
      src1 = p[2];
      src2 = p[4];
    }

    Symbol* d = ctx.Symbols.Lookup(dest, scope);
    if (!d) return WithNameHint(Errorf("%s: unknown variable %q", n, dest), dest, line, ctx);
    if (d->IsConst()) return Errorf("%s: cannot assign to constant %q", n, dest);
    destVarName_ = d->FullName();
    destVarKind_ = d->GetVarKind();

    ConstLookup lookup = ctx.Symbols.ConstantLookupFunc(scope);
    auto o1 = ParseOperandParam(src1, ctx.Symbols, scope, lookup);
    if (!o1) return Wrapf(o1.error(), "%s: %s: %w", n, err1);
    param1_ = *o1;
    auto o2 = ParseOperandParam(src2, ctx.Symbols, scope, lookup);
    if (!o2) return Wrapf(o2.error(), "%s: %s: %w", n, err2);
    param2_ = *o2;

    // XOR is symmetric: keep a word variable first so that a byte-sized
    // second operand can leave the high byte alone.
    if (spec_.op == ArithOp::Xor && ByteSized(param1_) && param2_.IsVar && param2_.Kind == VarWord) {
      std::swap(param1_, param2_);
    }
    if (destVarKind_ == VarByte && !param1_.IsVar && !param2_.IsVar) {
      EmitWarning(ctx, line, kIgnoreTruncationPragma,
                  ByteTruncationWarning(line, n, fold(param1_.Value, param2_.Value), dest));
    }
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override {
    std::vector<std::string> out;
    if (!param1_.IsVar && !param2_.IsVar) {
      uint16_t r = fold(param1_.Value, param2_.Value);
      out.push_back(Sprintf("\tlda #$%02x", r & 0xff));
      out.push_back(Sprintf("\tsta %s", destVarName_));
      if (destVarKind_ == VarWord) {
        out.push_back(Sprintf("\tlda #$%02x", r >> 8));
        out.push_back(Sprintf("\tsta %s+1", destVarName_));
      }
      return out;
    }
    const std::string mn = spec_.mnemonic;
    if (*spec_.firstLine) out.push_back(spec_.firstLine);
    out.push_back(lowByte("lda", param1_));
    out.push_back(lowByte(mn, param2_));
    out.push_back(Sprintf("\tsta %s", destVarName_));
    if (destVarKind_ != VarWord) return out;

    if (spec_.op == ArithOp::Xor) {
      if (destVarName_ == param1_.VarName && (param2_.IsVar ? param2_.Kind == VarByte : (param2_.Value >> 8) == 0)) {
        return out;  // exclusive or with zero leaves the high byte as it is
      }
      out.push_back(highByte("lda", param1_));
      if (param2_.IsVar) {
        if (param2_.Kind == VarWord) out.push_back(Sprintf("\teor %s+1", param2_.VarName));
      } else if ((param2_.Value >> 8) != 0) {
        out.push_back(Sprintf("\teor #$%02x", param2_.Value >> 8));
      }
    } else {
      out.push_back(highByte("lda", param1_));
      out.push_back(highByte(mn, param2_));
    }
    out.push_back(Sprintf("\tsta %s+1", destVarName_));
    return out;
  }

 private:
  uint16_t fold(uint16_t a, uint16_t b) const {
    switch (spec_.op) {
      case ArithOp::Add: return static_cast<uint16_t>(a + b);
      case ArithOp::Subtract: return static_cast<uint16_t>(a - b);
      case ArithOp::And: return a & b;
      case ArithOp::Or: return a | b;
      case ArithOp::Xor: return a ^ b;
    }
    return 0;
  }

  static std::string lowByte(const std::string& mn, const OperandInfo& o) {
    if (o.IsVar) return Sprintf("\t%s %s", mn, o.VarName);
    return Sprintf("\t%s #$%02x", mn, o.Value & 0xff);
  }

  static std::string highByte(const std::string& mn, const OperandInfo& o) {
    if (!o.IsVar) return Sprintf("\t%s #$%02x", mn, o.Value >> 8);
    if (o.Kind == VarWord) return Sprintf("\t%s %s+1", mn, o.VarName);
    return Sprintf("\t%s #0", mn);
  }

  const ArithSpec& spec_;
  OperandInfo param1_, param2_;
  std::string destVarName_;
  VarKind destVarKind_ = VarByte;
};

// One handler type per statement.
class AddCommand : public ArithCommand {
 public:
  AddCommand() : ArithCommand(kAdd) {}
};
class SubtractCommand : public ArithCommand {
 public:
  SubtractCommand() : ArithCommand(kSubtract) {}
};
class AndCommand : public ArithCommand {
 public:
  AndCommand() : ArithCommand(kAnd) {}
};
class OrCommand : public ArithCommand {
 public:
  OrCommand() : ArithCommand(kOr) {}
};
class XorCommand : public ArithCommand {
 public:
  XorCommand() : ArithCommand(kXor) {}
};

}  // namespace

std::unique_ptr<Command> NewAddCommand() { return std::make_unique<AddCommand>(); }
std::unique_ptr<Command> NewSubtractCommand() { return std::make_unique<SubtractCommand>(); }
std::unique_ptr<Command> NewAndCommand() { return std::make_unique<AndCommand>(); }
std::unique_ptr<Command> NewOrCommand() { return std::make_unique<OrCommand>(); }
std::unique_ptr<Command> NewXorCommand() { return std::make_unique<XorCommand>(); }

}  // namespace tvx
