// SHIFTL and SHIFTR: statement forms, checks and the code for a byte
// destination. A byte is shifted in the accumulator: constant amounts unroll,
// a variable amount counts down in X.
#include "commands/shift.h"

#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/name_hints.h"
#include "util/format.h"

namespace tvx {
namespace {

// Brings both forms into one record, so the generators need not know which was written. "SHIFTL b
// BY 2 GIVING c" gives source, amount and destination at p[1], p[3] and p[5]; "c = b << 2" gives
// them at p[2], p[4] and p[0]. The form is checked first, then destination, source and amount, and
// the first failure is returned.
Result<ShiftRecord> ParseShift(bool left, const SplitLine& p, CompilerContext& ctx) {
  ShiftRecord r;
  r.left = left;
  r.name = left ? "SHIFTL" : "SHIFTR";
  // Only a pointer is kept, so the line must outlive the generation, which may warn about it.
  r.line = &p.line;
  const char* name = r.name;
  ScopeList scope = ctx.CurrentScope();
  const char* op = left ? "<<" : ">>";

  std::string_view dest, src, amount;
  // The first word alone decides the form: "SHIFTL = b << 1" has the five parameters of the short
  // form, yet fails here for not having six.
  if (!p.params.empty() && ToUpper(p[0]) == name) {
    if (p.size() != 6) return Errorf("%s: wrong number of parameters (%d), expected 6", name, p.size());
    std::string by = ToUpper(p[2]);
    if (by != "BY" && by != op) return Errorf("%s: parameter #3 must be 'BY' or '%s', got %q", name, op, p[2]);
    std::string giving = ToUpper(p[4]);
    if (giving != "GIVING" && giving != "->") {
      return Errorf("%s: parameter #5 must be 'GIVING' or '->', got %q", name, p[4]);
    }
    dest = p[5];
    src = p[1];
    amount = p[3];
  } else {
    if (p.size() != 5) return Errorf("%s: wrong number of parameters (%d), expected 5", name, p.size());
    if (p[1] != "=") return Errorf("%s: expected '=' at position 2, got %q", name, p[1]);
    if (p[3] != op) return Errorf("%s: expected '%s' at position 4, got %q", name, op, p[3]);
    dest = p[0];
    src = p[2];
    amount = p[4];
  }

  Symbol* d = ctx.symbols.Lookup(dest, scope);
  if (!d) return WithNameHint(Errorf("%s: unknown variable %q", name, dest), dest, p.line, ctx);
  if (d->IsConst()) return Errorf("%s: cannot assign to constant %q", name, dest);
  // The full name is what the generators compare with the source's varName to see whether a
  // variable is shifted in place.
  r.dest = d->FullName();
  r.destKind = d->GetVarKind();

  ConstLookup lookup = ctx.symbols.ConstantLookupFunc(scope);
  auto s = ParseOperandParam(src, ctx.symbols, scope, lookup);
  if (!s) return Wrapf(s.error(), "%s: source: %w", name);
  r.source = *s;
  auto a = ParseOperandParam(amount, ctx.symbols, scope, lookup);
  if (!a) return Wrapf(a.error(), "%s: amount: %w", name);
  r.amount = *a;
  // The loop counts down in X, which holds eight bits, so a word cannot be the amount.
  if (r.amount.isVar && r.amount.kind == kVarWord) {
    return Errorf("%s: amount must be BYTE variable, got WORD %q", name, r.amount.varName);
  }
  // Amounts up to 255 pass, even those that shift everything out; these draw a warning during
  // generation, not an error.
  if (!r.amount.isVar && r.amount.value > 255) {
    return Errorf("%s: amount constant %d out of BYTE range (0-255)", name, r.amount.value);
  }
  return r;
}

// MakeStatement takes the parser as a template argument, so the direction is bound at compile
// time.
template <bool kLeft>
Result<ShiftRecord> ParseShiftOf(const SplitLine& p, CompilerContext& ctx) {
  return ParseShift(kLeft, p, ctx);
}

Result<std::vector<std::string>> GenerateShift(const ShiftRecord& r, CompilerContext& ctx) {
  if (r.destKind == kVarWord) return GenerateWordShift(r, ctx);
  return GenerateByteShift(r, ctx);
}

// For an amount of zero. A variable copied onto itself needs no code, and a word source gives only
// its low byte.
std::vector<std::string> GenerateByteCopy(const ShiftRecord& r) {
  if (r.source.isVar && r.source.varName == r.dest) return {};
  return {LoadSourceLow(r), Sprintf("\tsta %s", r.dest)};
}

// Called with n from 1 to 7. The destination is written once, at the end, so it may also be the
// source.
std::vector<std::string> GenerateByteShiftConst(const ShiftRecord& r, uint16_t n) {
  std::vector<std::string> out{LoadSourceLow(r)};
  for (uint16_t i = 0; i < n; ++i) out.push_back(r.left ? "\tasl" : "\tlsr");
  out.push_back(Sprintf("\tsta %s", r.dest));
  return out;
}

// The ldx sets the zero flag for the beq, so it must come after the lda, which sets it too.
// Without the beq an amount of 0 would wrap to 255 at the dex and run the loop 256 times. The
// store stands after the end label, so an amount of 0 still copies the source.
std::vector<std::string> GenerateByteShiftVar(const ShiftRecord& r, CompilerContext& ctx) {
  auto [loop, end] = DrawLoopLabels(ctx);
  return {LoadSourceLow(r),
          Sprintf("\tldx %s", r.amount.varName),
          Sprintf("\tbeq %s", end),
          loop,
          r.left ? "\tasl" : "\tlsr",
          "\tdex",
          Sprintf("\tbne %s", loop),
          end,
          Sprintf("\tsta %s", r.dest)};
}

// "SHIFTL s BY n GIVING d" and "d = s << n"; SHIFTR with ">>".
template <bool kLeft>
Statement ShiftStatement() {
  // The matcher reads p[1] and p[3] without testing the size, so it needs at least four
  // parameters; shortCounts sets five.
  return MakeStatement<ParseShiftOf<kLeft>, GenerateShift>({
      .name = kLeft ? "SHIFTL" : "SHIFTR",
      .keywords = {kLeft ? "SHIFTL" : "SHIFTR"},
      .keywordCounts = ParamCount(6),
      .shortCounts = ParamCount(5),
      .matches = [](const SplitLine& p,
                    const CompilerContext&) { return p[1] == "=" && p[3] == (kLeft ? "<<" : ">>"); },
  });
}

}  // namespace

// Needs a constant amount and a line that is set. The caller still emits the code that stores
// zero.
void WarnAllBitsOut(const ShiftRecord& r, CompilerContext& ctx, int bits) {
  ctx.diagnostics.Report(WarningAt(r.line->filename, r.line->lineNo,
                                   Sprintf("shift amount %d >= %d bits, value will be zero", r.amount.value, bits)));
}

std::string LoadSourceLow(const ShiftRecord& r) {
  if (r.source.isVar) return Sprintf("\tlda %s", r.source.varName);
  // A number keeps only its low byte here: 300 is $012c and gives "lda #$2c".
  return Sprintf("\tlda #$%02x", r.source.value & 0xff);
}

std::pair<std::string, std::string> DrawLoopLabels(CompilerContext& ctx) {
  // Each label is popped at once because no later statement has to find it. The second Push must
  // still give a new name, or loop and end would be one label.
  std::string loop = ctx.generalStack.Push();
  (void)ctx.generalStack.Pop();
  std::string end = ctx.generalStack.Push();
  (void)ctx.generalStack.Pop();
  return {loop, end};
}

std::vector<std::string> GenerateByteShift(const ShiftRecord& r, CompilerContext& ctx) {
  // A right shift into a byte needs the source's high byte: word variables
  // and constants, and numbers above 255 (which the operand parser gives
  // byte kind) take the word-to-byte shift.
  if (!r.left && (r.source.kind == kVarWord || (!r.source.isVar && r.source.value > 255))) {
    return GenerateWordToByteShift(r, ctx);
  }
  // Left shifts of a word also come here: its high byte could only move further up, out of a byte
  // result.
  if (r.amount.isVar) return GenerateByteShiftVar(r, ctx);
  if (r.amount.value == 0) return GenerateByteCopy(r);
  if (r.amount.value < 8) return GenerateByteShiftConst(r, r.amount.value);
  WarnAllBitsOut(r, ctx, 8);
  return {"\tlda #0", Sprintf("\tsta %s", r.dest)};
}

Statement ShiftLStatement() { return ShiftStatement<true>(); }
Statement ShiftRStatement() { return ShiftStatement<false>(); }

}  // namespace tvx
