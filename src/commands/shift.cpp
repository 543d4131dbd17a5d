// SHIFTL and SHIFTR: statement forms, checks and the code for a byte
// destination. A byte is shifted in the accumulator: constant amounts unroll,
// a variable amount counts down in X.
#include "commands/shift.h"

#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/name_hints.h"
#include "util/format.h"

namespace tvx {

ShiftCommand::ShiftCommand(bool left) : left_(left), name_(left ? "SHIFTL" : "SHIFTR") {}

bool ShiftCommand::WillHandle(const Line& line) {
  const auto& p = SplitOrEmpty(line);
  if (p.empty()) return false;
  if (ToUpper(p[0]) == name_ && p.size() == 6) return true;
  return p.size() == 5 && p[1] == "=" && p[3] == (left_ ? "<<" : ">>");
}

Status ShiftCommand::Interpret(const Line& line, CompilerContext& ctx) {
  source_ = OperandInfo{};
  amount_ = OperandInfo{};
  destVarName_.clear();
  line_ = line;
  auto params = ParseParams(line.Text);
  if (!params) return params.error();
  const auto& p = *params;
  ScopeList scope = ctx.CurrentScope();
  const char* op = left_ ? "<<" : ">>";

  std::string dest, src, amount;
  if (!p.empty() && ToUpper(p[0]) == name_) {
    if (p.size() != 6) return Errorf("%s: wrong number of parameters (%d), expected 6", name_, p.size());
    std::string by = ToUpper(p[2]);
    if (by != "BY" && by != op) return Errorf("%s: parameter #3 must be 'BY' or '%s', got %q", name_, op, p[2]);
    std::string giving = ToUpper(p[4]);
    if (giving != "GIVING" && giving != "->") {
      return Errorf("%s: parameter #5 must be 'GIVING' or '->', got %q", name_, p[4]);
    }
    dest = p[5];
    src = p[1];
    amount = p[3];
  } else {
    if (p.size() != 5) return Errorf("%s: wrong number of parameters (%d), expected 5", name_, p.size());
    if (p[1] != "=") return Errorf("%s: expected '=' at position 2, got %q", name_, p[1]);
    if (p[3] != op) return Errorf("%s: expected '%s' at position 4, got %q", name_, op, p[3]);
    dest = p[0];
    src = p[2];
    amount = p[4];
  }

  Symbol* d = ctx.Symbols.Lookup(dest, scope);
  if (!d) return WithNameHint(Errorf("%s: unknown variable %q", name_, dest), dest, line, ctx);
  if (d->IsConst()) return Errorf("%s: cannot assign to constant %q", name_, dest);
  destVarName_ = d->FullName();
  destVarKind_ = d->GetVarKind();

  ConstLookup lookup = ctx.Symbols.ConstantLookupFunc(scope);
  auto s = ParseOperandParam(src, ctx.Symbols, scope, lookup);
  if (!s) return Wrapf(s.error(), "%s: source: %w", name_);
  source_ = *s;
  auto a = ParseOperandParam(amount, ctx.Symbols, scope, lookup);
  if (!a) return Wrapf(a.error(), "%s: amount: %w", name_);
  amount_ = *a;
  if (amount_.IsVar && amount_.Kind == VarWord) {
    return Errorf("%s: amount must be BYTE variable, got WORD %q", name_, amount_.VarName);
  }
  if (!amount_.IsVar && amount_.Value > 255) {
    return Errorf("%s: amount constant %d out of BYTE range (0-255)", name_, amount_.Value);
  }
  return Ok();
}

Result<std::vector<std::string>> ShiftCommand::Generate(CompilerContext& ctx) {
  if (destVarKind_ == VarWord) return generateWordShift(ctx);
  return generateByteShift(ctx);
}

void ShiftCommand::warnAllBitsOut(CompilerContext& ctx, int bits) const {
  ctx.Diagnostics.Report(WarningAt(line_.Filename, line_.LineNo,
                                   Sprintf("shift amount %d >= %d bits, value will be zero", amount_.Value, bits)));
}

std::string ShiftCommand::loadSourceLow() const {
  if (source_.IsVar) return Sprintf("\tlda %s", source_.VarName);
  return Sprintf("\tlda #$%02x", source_.Value & 0xff);
}

std::pair<std::string, std::string> ShiftCommand::drawLoopLabels(CompilerContext& ctx) {
  std::string loop = ctx.GeneralStack.Push();
  (void)ctx.GeneralStack.Pop();
  std::string end = ctx.GeneralStack.Push();
  (void)ctx.GeneralStack.Pop();
  return {loop, end};
}

std::vector<std::string> ShiftCommand::generateByteShift(CompilerContext& ctx) {
  // A right shift into a byte needs the source's high byte: word variables
  // and constants, and numbers above 255 (which the operand parser gives
  // byte kind) take the word-to-byte shift.
  if (!left_ && (source_.Kind == VarWord || (!source_.IsVar && source_.Value > 255))) {
    return generateWordToByteShift(ctx);
  }
  if (amount_.IsVar) return generateByteShiftVar(ctx);
  if (amount_.Value == 0) return generateByteCopy();
  if (amount_.Value < 8) return generateByteShiftConst(amount_.Value);
  warnAllBitsOut(ctx, 8);
  return {"\tlda #0", Sprintf("\tsta %s", destVarName_)};
}

std::vector<std::string> ShiftCommand::generateByteCopy() const {
  if (source_.IsVar && source_.VarName == destVarName_) return {};
  return {loadSourceLow(), Sprintf("\tsta %s", destVarName_)};
}

std::vector<std::string> ShiftCommand::generateByteShiftConst(uint16_t n) const {
  std::vector<std::string> out{loadSourceLow()};
  for (uint16_t i = 0; i < n; ++i) out.push_back(left_ ? "\tasl" : "\tlsr");
  out.push_back(Sprintf("\tsta %s", destVarName_));
  return out;
}

std::vector<std::string> ShiftCommand::generateByteShiftVar(CompilerContext& ctx) const {
  auto [loop, end] = drawLoopLabels(ctx);
  return {loadSourceLow(),
          Sprintf("\tldx %s", amount_.VarName),
          Sprintf("\tbeq %s", end),
          loop,
          left_ ? "\tasl" : "\tlsr",
          "\tdex",
          Sprintf("\tbne %s", loop),
          end,
          Sprintf("\tsta %s", destVarName_)};
}

std::unique_ptr<Command> NewShiftLCommand() { return std::make_unique<ShiftLCommand>(); }
std::unique_ptr<Command> NewShiftRCommand() { return std::make_unique<ShiftRCommand>(); }

}  // namespace tvx
