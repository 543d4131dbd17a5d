// GOTO, LABEL and ORIGIN: explicit control of the code layout.
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/value_warnings.h"
#include "util/format.h"

namespace tvx {
namespace {

// A label, a fixed address or a word variable holding the address.
struct GotoRecord {
  std::string targetName;  // the label, or the variable's full name
  uint16_t address = 0;
  bool isVar = false;
  bool isLabel = false;
};

Result<GotoRecord> ParseGoto(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 2) return Errorf("GOTO: expected 2 parameters, got %d", p.size());
  const std::string_view target = p[1];
  GotoRecord r;
  auto op = ParseOperand(target, ctx);
  if (!op) {
    r.isLabel = true;
    r.targetName = target;
  } else if (op->isVar) {
    if (op->kind == kVarByte) {
      return Errorf("GOTO: cannot jump to byte variable %q (use inline assembler for zero-page jumps)", target);
    }
    r.isVar = true;
    r.targetName = op->varName;
  } else {
    r.address = op->value;
    EmitWarning(ctx, p.line, kIgnoreLowAddressPragma, LowAddressWarning(p.line, "GOTO", r.address));
  }
  return r;
}

Result<std::vector<std::string>> GenerateGoto(const GotoRecord& r, CompilerContext&) {
  if (r.isVar) {
    const std::string& v = r.targetName;
    // The 6502 takes the high byte of an indirect jump's vector from the
    // start of the same page when the vector lies at $xxFF. The check stops
    // the assembly in that case; it is skipped in the assembler's first
    // pass while the variable (defined further down) is still unknown.
    return std::vector<std::string>{
        Sprintf("\tjmp (%s)", v),
        Sprintf("\t!ifdef %s { !if (%s & $ff) = $ff { !error \"GOTO %s: the word variable lies at a $xxFF "
                "address, where jmp (%s) would read the high byte of its target from $xx00; move the variable\" } }",
                v, v, v, v)};
  }
  if (r.isLabel) return std::vector<std::string>{Sprintf("\tjmp %s", r.targetName)};
  return std::vector<std::string>{Sprintf("\tjmp $%04x", r.address)};
}

struct LabelRecord {
  std::string name;
};

Result<LabelRecord> ParseLabel(const SplitLine& p, CompilerContext&) {
  if (p.size() != 2) return Errorf("LABEL: expected 2 parameters, got %d", p.size());
  if (p[1].size() < 2) return MakeError("LABEL: label name must be at least 2 characters long");
  return LabelRecord{std::string(p[1])};
}

Result<std::vector<std::string>> GenerateLabel(const LabelRecord& r, CompilerContext&) {
  return std::vector<std::string>{r.name};
}

struct OriginRecord {
  uint16_t address = 0;
};

Result<OriginRecord> ParseOrigin(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 2) return Errorf("ORIGIN: expected 2 parameters, got %d", p.size());
  auto v = EvaluateExpression(p[1], ctx.symbols.ConstantLookupFunc(ctx.CurrentScope()));
  if (!v) return Wrapf(v.error(), "ORIGIN: invalid address expression: %w");
  if (*v < 0 || *v > 65535) return Errorf("ORIGIN: address %d out of range (0-65535)", *v);
  OriginRecord r{static_cast<uint16_t>(*v)};
  EmitWarning(ctx, p.line, kIgnoreLowAddressPragma, LowAddressWarning(p.line, "ORIGIN", r.address));
  return r;
}

Result<std::vector<std::string>> GenerateOrigin(const OriginRecord& r, CompilerContext&) {
  return std::vector<std::string>{Sprintf("*= $%04x", r.address)};
}

}  // namespace

Statement GotoStatement() { return MakeStatement<ParseGoto, GenerateGoto>({.name = "GOTO", .keywords = {"GOTO"}}); }
Statement LabelStatement() {
  return MakeStatement<ParseLabel, GenerateLabel>({.name = "LABEL", .keywords = {"LABEL"}});
}
Statement OriginStatement() {
  return MakeStatement<ParseOrigin, GenerateOrigin>({.name = "ORIGIN", .keywords = {"ORIGIN", "ORGIN"}});
}

}  // namespace tvx
