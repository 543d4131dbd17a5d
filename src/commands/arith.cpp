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

// A byte variable, or a constant or expression below 256.
bool ByteSized(const OperandInfo& o) { return o.isVar ? o.kind == kVarByte : o.value < 256; }

uint16_t Fold(ArithOp op, uint16_t a, uint16_t b) {
  switch (op) {
    case ArithOp::Add: return static_cast<uint16_t>(a + b);
    case ArithOp::Subtract: return static_cast<uint16_t>(a - b);
    case ArithOp::And: return a & b;
    case ArithOp::Or: return a | b;
    case ArithOp::Xor: return a ^ b;
  }
  return 0;
}

std::string LowByte(const std::string& mn, const OperandInfo& o) {
  if (o.isVar) return Sprintf("\t%s %s", mn, o.varName);
  return Sprintf("\t%s #$%02x", mn, o.value & 0xff);
}

std::string HighByte(const std::string& mn, const OperandInfo& o) {
  if (!o.isVar) return Sprintf("\t%s #$%02x", mn, o.value >> 8);
  if (o.kind == kVarWord) return Sprintf("\t%s %s+1", mn, o.varName);
  return Sprintf("\t%s #0", mn);
}

struct ArithRecord {
  const ArithSpec* spec;
  OperandInfo param1, param2;
  std::string dest;  // the destination's full name
  VarKind destKind = kVarByte;
};

Result<ArithRecord> ParseArith(const ArithSpec& spec, const SplitLine& p, CompilerContext& ctx) {
  const Line& line = p.line;
  ScopeList scope = ctx.CurrentScope();
  const char* n = spec.name;

  std::string_view dest, src1, src2;
  std::string err1 = "param1", err2 = "param2";
  if (!p.params.empty() && OneOf(ToUpper(p[0]), spec.keywords)) {
    if (p.size() != 6) return Errorf("%s: wrong number of parameters (%d), expected 6", n, p.size());
    std::string join = ToUpper(p[2]);
    if (!OneOf(join, spec.joinWords)) {
      return Errorf("%s: parameter #3 must be %s, got %q", n, spec.joinText, p[2]);
    }
    std::string giving = ToUpper(p[4]);
    if (giving != "GIVING" && giving != "->") {
      return Errorf("%s: parameter #5 must be 'GIVING' or '->', got %q", n, p[4]);
    }
    dest = p[5];
    src1 = p[1];
    src2 = p[3];
    if (spec.op == ArithOp::Subtract) {
      // "a FROM b" reads b minus a; "a - b" reads a minus b.
      if (join == "FROM") std::swap(src1, src2);
      err1 = "minuend";
      err2 = "subtrahend";
    }
  } else {
    if (p.size() != 5) return Errorf("%s: wrong number of parameters (%d), expected 5", n, p.size());
    if (p[1] != "=") return Errorf("%s: expected '=' at position 2, got %q", n, p[1]);
    if (p[3] != spec.opToken) {
      return Errorf("%s: expected '%s' at position 4, got %q", n, spec.opToken, p[3]);
    }
    dest = p[0];
    src1 = p[2];
    src2 = p[4];
  }

  Symbol* d = ctx.symbols.Lookup(dest, scope);
  if (!d) return WithNameHint(Errorf("%s: unknown variable %q", n, dest), dest, line, ctx);
  if (d->IsConst()) return Errorf("%s: cannot assign to constant %q", n, dest);
  ArithRecord r{&spec, {}, {}, d->FullName(), d->GetVarKind()};

  ConstLookup lookup = ctx.symbols.ConstantLookupFunc(scope);
  auto o1 = ParseOperandParam(src1, ctx.symbols, scope, lookup);
  if (!o1) return Wrapf(o1.error(), "%s: %s: %w", n, err1);
  r.param1 = *o1;
  auto o2 = ParseOperandParam(src2, ctx.symbols, scope, lookup);
  if (!o2) return Wrapf(o2.error(), "%s: %s: %w", n, err2);
  r.param2 = *o2;

  // XOR is symmetric: keep a word variable first so that a byte-sized
  // second operand can leave the high byte alone.
  if (spec.op == ArithOp::Xor && ByteSized(r.param1) && r.param2.isVar && r.param2.kind == kVarWord) {
    std::swap(r.param1, r.param2);
  }
  if (r.destKind == kVarByte && !r.param1.isVar && !r.param2.isVar) {
    EmitWarning(ctx, line, kIgnoreTruncationPragma,
                ByteTruncationWarning(line, n, Fold(spec.op, r.param1.value, r.param2.value), dest));
  }
  return r;
}

template <const ArithSpec& kSpec>
Result<ArithRecord> ParseArithOf(const SplitLine& p, CompilerContext& ctx) {
  return ParseArith(kSpec, p, ctx);
}

Result<std::vector<std::string>> GenerateArith(const ArithRecord& r, CompilerContext&) {
  const ArithSpec& spec = *r.spec;
  const OperandInfo& param1 = r.param1;
  const OperandInfo& param2 = r.param2;
  const std::string& dest = r.dest;
  std::vector<std::string> out;
  if (!param1.isVar && !param2.isVar) {
    uint16_t v = Fold(spec.op, param1.value, param2.value);
    out.push_back(Sprintf("\tlda #$%02x", v & 0xff));
    out.push_back(Sprintf("\tsta %s", dest));
    if (r.destKind == kVarWord) {
      out.push_back(Sprintf("\tlda #$%02x", v >> 8));
      out.push_back(Sprintf("\tsta %s+1", dest));
    }
    return out;
  }
  const std::string mn = spec.mnemonic;
  if (*spec.firstLine) out.push_back(spec.firstLine);
  out.push_back(LowByte("lda", param1));
  out.push_back(LowByte(mn, param2));
  out.push_back(Sprintf("\tsta %s", dest));
  if (r.destKind != kVarWord) return out;

  if (spec.op == ArithOp::Xor) {
    if (dest == param1.varName && (param2.isVar ? param2.kind == kVarByte : (param2.value >> 8) == 0)) {
      return out;  // exclusive or with zero leaves the high byte as it is
    }
    out.push_back(HighByte("lda", param1));
    if (param2.isVar) {
      if (param2.kind == kVarWord) out.push_back(Sprintf("\teor %s+1", param2.varName));
    } else if ((param2.value >> 8) != 0) {
      out.push_back(Sprintf("\teor #$%02x", param2.value >> 8));
    }
  } else {
    out.push_back(HighByte("lda", param1));
    out.push_back(HighByte(mn, param2));
  }
  out.push_back(Sprintf("\tsta %s+1", dest));
  return out;
}

// The statement of one operation: the keyword form "KW a JOIN b GIVING d"
// and the short form "d = a OP b".
template <const ArithSpec& kSpec>
Statement ArithStatement() {
  return MakeStatement<ParseArithOf<kSpec>, GenerateArith>({
      .name = kSpec.name,
      .keywords = kSpec.keywords,
      .keywordCounts = ParamCount(6),
      .shortCounts = ParamCount(5),
      .matches = [](const SplitLine& p, const CompilerContext&) { return p[1] == "=" && p[3] == kSpec.opToken; },
  });
}

}  // namespace

Statement AddStatement() { return ArithStatement<kAdd>(); }
Statement SubtractStatement() { return ArithStatement<kSubtract>(); }
Statement AndStatement() { return ArithStatement<kAnd>(); }
Statement OrStatement() { return ArithStatement<kOr>(); }
Statement XorStatement() { return ArithStatement<kXor>(); }

}  // namespace tvx
