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
bool ByteSized(const OperandInfo& o) { return o.IsVar ? o.Kind == VarByte : o.Value < 256; }

uint16_t fold(ArithOp op, uint16_t a, uint16_t b) {
  switch (op) {
    case ArithOp::Add: return static_cast<uint16_t>(a + b);
    case ArithOp::Subtract: return static_cast<uint16_t>(a - b);
    case ArithOp::And: return a & b;
    case ArithOp::Or: return a | b;
    case ArithOp::Xor: return a ^ b;
  }
  return 0;
}

std::string lowByte(const std::string& mn, const OperandInfo& o) {
  if (o.IsVar) return Sprintf("\t%s %s", mn, o.VarName);
  return Sprintf("\t%s #$%02x", mn, o.Value & 0xff);
}

std::string highByte(const std::string& mn, const OperandInfo& o) {
  if (!o.IsVar) return Sprintf("\t%s #$%02x", mn, o.Value >> 8);
  if (o.Kind == VarWord) return Sprintf("\t%s %s+1", mn, o.VarName);
  return Sprintf("\t%s #0", mn);
}

struct ArithRecord {
  const ArithSpec* spec;
  OperandInfo param1, param2;
  std::string dest;  // the destination's full name
  VarKind destKind = VarByte;
};

Result<ArithRecord> parseArith(const ArithSpec& spec, const SplitLine& p, CompilerContext& ctx) {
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

  Symbol* d = ctx.Symbols.Lookup(dest, scope);
  if (!d) return WithNameHint(Errorf("%s: unknown variable %q", n, dest), dest, line, ctx);
  if (d->IsConst()) return Errorf("%s: cannot assign to constant %q", n, dest);
  ArithRecord r{&spec, {}, {}, d->FullName(), d->GetVarKind()};

  ConstLookup lookup = ctx.Symbols.ConstantLookupFunc(scope);
  auto o1 = ParseOperandParam(src1, ctx.Symbols, scope, lookup);
  if (!o1) return Wrapf(o1.error(), "%s: %s: %w", n, err1);
  r.param1 = *o1;
  auto o2 = ParseOperandParam(src2, ctx.Symbols, scope, lookup);
  if (!o2) return Wrapf(o2.error(), "%s: %s: %w", n, err2);
  r.param2 = *o2;

  // XOR is symmetric: keep a word variable first so that a byte-sized
  // second operand can leave the high byte alone.
  if (spec.op == ArithOp::Xor && ByteSized(r.param1) && r.param2.IsVar && r.param2.Kind == VarWord) {
    std::swap(r.param1, r.param2);
  }
  if (r.destKind == VarByte && !r.param1.IsVar && !r.param2.IsVar) {
    EmitWarning(ctx, line, kIgnoreTruncationPragma,
                ByteTruncationWarning(line, n, fold(spec.op, r.param1.Value, r.param2.Value), dest));
  }
  return r;
}

template <const ArithSpec& kSpec>
Result<ArithRecord> parseArithOf(const SplitLine& p, CompilerContext& ctx) {
  return parseArith(kSpec, p, ctx);
}

Result<std::vector<std::string>> generateArith(const ArithRecord& r, CompilerContext&) {
  const ArithSpec& spec = *r.spec;
  const OperandInfo& param1 = r.param1;
  const OperandInfo& param2 = r.param2;
  const std::string& dest = r.dest;
  std::vector<std::string> out;
  if (!param1.IsVar && !param2.IsVar) {
    uint16_t v = fold(spec.op, param1.Value, param2.Value);
    out.push_back(Sprintf("\tlda #$%02x", v & 0xff));
    out.push_back(Sprintf("\tsta %s", dest));
    if (r.destKind == VarWord) {
      out.push_back(Sprintf("\tlda #$%02x", v >> 8));
      out.push_back(Sprintf("\tsta %s+1", dest));
    }
    return out;
  }
  const std::string mn = spec.mnemonic;
  if (*spec.firstLine) out.push_back(spec.firstLine);
  out.push_back(lowByte("lda", param1));
  out.push_back(lowByte(mn, param2));
  out.push_back(Sprintf("\tsta %s", dest));
  if (r.destKind != VarWord) return out;

  if (spec.op == ArithOp::Xor) {
    if (dest == param1.VarName && (param2.IsVar ? param2.Kind == VarByte : (param2.Value >> 8) == 0)) {
      return out;  // exclusive or with zero leaves the high byte as it is
    }
    out.push_back(highByte("lda", param1));
    if (param2.IsVar) {
      if (param2.Kind == VarWord) out.push_back(Sprintf("\teor %s+1", param2.VarName));
    } else if ((param2.Value >> 8) != 0) {
      out.push_back(Sprintf("\teor #$%02x", param2.Value >> 8));
    }
  } else {
    out.push_back(highByte("lda", param1));
    out.push_back(highByte(mn, param2));
  }
  out.push_back(Sprintf("\tsta %s+1", dest));
  return out;
}

// The statement of one operation: the keyword form "KW a JOIN b GIVING d"
// and the short form "d = a OP b".
template <const ArithSpec& kSpec>
Statement arithStatement() {
  return MakeStatement<parseArithOf<kSpec>, generateArith>({
      .name = kSpec.name,
      .keywords = kSpec.keywords,
      .keywordCounts = ParamCount(6),
      .shortCounts = ParamCount(5),
      .matches = [](const SplitLine& p, const CompilerContext&) { return p[1] == "=" && p[3] == kSpec.opToken; },
  });
}

}  // namespace

Statement AddStatement() { return arithStatement<kAdd>(); }
Statement SubtractStatement() { return arithStatement<kSubtract>(); }
Statement AndStatement() { return arithStatement<kAnd>(); }
Statement OrStatement() { return arithStatement<kOr>(); }
Statement XorStatement() { return arithStatement<kXor>(); }

}  // namespace tvx
