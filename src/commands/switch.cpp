// SWITCH, CASE, DEFAULT and ENDSWITCH: one operand compared for equality
// with each CASE value in turn, with an optional DEFAULT block and no
// fall-through. A CASE block is closed lazily by the statement after it
// (the next CASE, DEFAULT or ENDSWITCH), which emits the jump to the end
// and places the CASE's skip label.
#include "commands/commands.h"
#include "commands/comparison.h"
#include "commands/condition.h"
#include "commands/util.h"
#include "util/format.h"

namespace tvx {
namespace {

// SWITCH opens its block on the switch stack, where CASE, DEFAULT and
// ENDSWITCH find it; it generates no code.
Result<NoRecord> ParseSwitch(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 2) return Errorf("SWITCH: expected 2 parameters (SWITCH <variable>), got %d", p.size());
  auto op = ParseOperand(p[1], ctx);
  if (!op) return Wrapf(op.error(), "SWITCH: %w");
  auto info = std::make_shared<SwitchInfo>();
  info->switchOperand = std::make_shared<OperandInfo>(*op);
  info->useLongJump = UseLongJump(p.line, ctx);
  info->endLabel = ctx.generalStack.Push();
  ctx.switches.Push(std::move(info));
  ctx.blocks.Open(BlockKind::Switch, ctx.currentLine);
  return NoRecord{};
}

struct CaseRecord {
  OperandInfo value;
};

Result<CaseRecord> ParseCase(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 2) return Errorf("CASE: expected 2 parameters (CASE <value>), got %d", p.size());
  auto top = ctx.switches.Peek();
  if (!top) return MakeError("CASE: not inside a SWITCH statement");
  auto v = ParseOperand(p[1], ctx);
  if (!v) return Wrapf(v.error(), "CASE: %w");
  // A CASE's branches take the long-jump mode of its SWITCH.
  if (const OpenBlock* s = ctx.blocks.Innermost(BlockKind::Switch)) ctx.NoteLongJumpOwner(s->lineIndex);
  const OperandInfo& sw = *(*top)->switchOperand;
  if (!v->isVar && v->value >= 256) {
    if (sw.isVar && sw.kind == kVarByte) {
      return Errorf("CASE: literal value %d will never match BYTE variable '%s' (valid range: 0-255)", v->value,
                    sw.varName);
    }
    if (!sw.isVar && sw.kind == kVarByte) {
      return Errorf("CASE: constant value %d exceeds BYTE range (0-255)", v->value);
    }
  }
  return CaseRecord{std::move(*v)};
}

Result<std::vector<std::string>> GenerateCase(const CaseRecord& r, CompilerContext& ctx) {
  auto top = ctx.switches.Peek();
  if (!top) return Wrapf(top.error(), "CASE: %w");
  SwitchInfo& sw = **top;
  if (sw.hasDefault) return MakeError("CASE: cannot have CASE after DEFAULT");
  std::vector<std::string> out;
  if (sw.needsPendingCode) {
    out.push_back(Sprintf("\tjmp %s", sw.endLabel));
    out.push_back(sw.pendingSkipLabel);
  }
  std::string skip = ctx.caseSkipStack.Push();
  OperandInfo operand = *sw.switchOperand;
  auto test = GenerateComparison(OpEqual, operand, &r.value, sw.useLongJump, ctx.caseSkipStack, ctx.generalStack);
  if (!test) return Wrapf(test.error(), "CASE: %w");
  out.insert(out.end(), test->begin(), test->end());
  sw.needsPendingCode = true;
  sw.pendingSkipLabel = skip;
  return out;
}

Result<NoRecord> ParseDefault(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 1) return Errorf("DEFAULT: expected 1 parameter (DEFAULT), got %d", p.size());
  auto top = ctx.switches.Peek();
  if (!top) return MakeError("DEFAULT: not inside a SWITCH statement");
  if ((*top)->hasDefault) return MakeError("DEFAULT: multiple DEFAULT statements in same SWITCH");
  return NoRecord{};
}

Result<std::vector<std::string>> GenerateDefault(const NoRecord&, CompilerContext& ctx) {
  auto top = ctx.switches.Peek();
  if (!top) return Wrapf(top.error(), "DEFAULT: %w");
  SwitchInfo& sw = **top;
  std::vector<std::string> out;
  if (sw.needsPendingCode) {
    // The last CASE's mismatch lands at the DEFAULT block.
    out.push_back(Sprintf("\tjmp %s", sw.endLabel));
    out.push_back(sw.pendingSkipLabel);
  }
  sw.hasDefault = true;
  sw.needsPendingCode = false;
  sw.pendingSkipLabel.clear();
  return out;
}

Result<NoRecord> ParseEndSwitch(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 1) return Errorf("ENDSWITCH: expected 1 parameter (ENDSWITCH), got %d", p.size());
  if (ctx.switches.IsEmpty()) return MakeError("ENDSWITCH: not inside a SWITCH statement");
  ctx.blocks.Close(BlockKind::Switch);
  return NoRecord{};
}

Result<std::vector<std::string>> GenerateEndSwitch(const NoRecord&, CompilerContext& ctx) {
  auto top = ctx.switches.Pop();
  if (!top) return Wrapf(top.error(), "ENDSWITCH: %w");
  const SwitchInfo& sw = **top;
  std::vector<std::string> out;
  if (sw.needsPendingCode) out.push_back(sw.pendingSkipLabel);  // the end label follows at once
  out.push_back(sw.endLabel);
  return out;
}

}  // namespace

Statement SwitchStatement() {
  return MakeStatement<ParseSwitch, GenerateNothing>({.name = "SWITCH", .keywords = {"SWITCH"}});
}
Statement CaseStatement() { return MakeStatement<ParseCase, GenerateCase>({.name = "CASE", .keywords = {"CASE"}}); }
Statement DefaultStatement() {
  return MakeStatement<ParseDefault, GenerateDefault>({.name = "DEFAULT", .keywords = {"DEFAULT"}});
}
Statement EndSwitchStatement() {
  return MakeStatement<ParseEndSwitch, GenerateEndSwitch>({.name = "ENDSWITCH", .keywords = {"ENDSWITCH"}});
}

}  // namespace tvx
