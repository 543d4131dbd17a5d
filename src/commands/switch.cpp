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
Result<NoRecord> parseSwitch(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 2) return Errorf("SWITCH: expected 2 parameters (SWITCH <variable>), got %d", p.size());
  auto op = ParseOperand(p[1], ctx);
  if (!op) return Wrapf(op.error(), "SWITCH: %w");
  auto info = std::make_shared<SwitchInfo>();
  info->SwitchOperand = std::make_shared<OperandInfo>(*op);
  info->UseLongJump = UseLongJump(p.line, ctx);
  info->EndLabel = ctx.GeneralStack.Push();
  ctx.Switches.Push(std::move(info));
  ctx.Blocks.Open(BlockKind::Switch, ctx.CurrentLine);
  return NoRecord{};
}

struct CaseRecord {
  OperandInfo value;
};

Result<CaseRecord> parseCase(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 2) return Errorf("CASE: expected 2 parameters (CASE <value>), got %d", p.size());
  auto top = ctx.Switches.Peek();
  if (!top) return MakeError("CASE: not inside a SWITCH statement");
  auto v = ParseOperand(p[1], ctx);
  if (!v) return Wrapf(v.error(), "CASE: %w");
  // A CASE's branches take the long-jump mode of its SWITCH.
  if (const OpenBlock* s = ctx.Blocks.Innermost(BlockKind::Switch)) ctx.NoteLongJumpOwner(s->LineIndex);
  const OperandInfo& sw = *(*top)->SwitchOperand;
  if (!v->IsVar && v->Value >= 256) {
    if (sw.IsVar && sw.Kind == VarByte) {
      return Errorf("CASE: literal value %d will never match BYTE variable '%s' (valid range: 0-255)", v->Value,
                    sw.VarName);
    }
    if (!sw.IsVar && sw.Kind == VarByte) {
      return Errorf("CASE: constant value %d exceeds BYTE range (0-255)", v->Value);
    }
  }
  return CaseRecord{std::move(*v)};
}

Result<std::vector<std::string>> generateCase(const CaseRecord& r, CompilerContext& ctx) {
  auto top = ctx.Switches.Peek();
  if (!top) return Wrapf(top.error(), "CASE: %w");
  SwitchInfo& sw = **top;
  if (sw.HasDefault) return MakeError("CASE: cannot have CASE after DEFAULT");
  std::vector<std::string> out;
  if (sw.NeedsPendingCode) {
    out.push_back(Sprintf("\tjmp %s", sw.EndLabel));
    out.push_back(sw.PendingSkipLabel);
  }
  std::string skip = ctx.CaseSkipStack.Push();
  OperandInfo operand = *sw.SwitchOperand;
  auto test = GenerateComparison(OpEqual, operand, &r.value, sw.UseLongJump, ctx.CaseSkipStack, ctx.GeneralStack);
  if (!test) return Wrapf(test.error(), "CASE: %w");
  out.insert(out.end(), test->begin(), test->end());
  sw.NeedsPendingCode = true;
  sw.PendingSkipLabel = skip;
  return out;
}

Result<NoRecord> parseDefault(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 1) return Errorf("DEFAULT: expected 1 parameter (DEFAULT), got %d", p.size());
  auto top = ctx.Switches.Peek();
  if (!top) return MakeError("DEFAULT: not inside a SWITCH statement");
  if ((*top)->HasDefault) return MakeError("DEFAULT: multiple DEFAULT statements in same SWITCH");
  return NoRecord{};
}

Result<std::vector<std::string>> generateDefault(const NoRecord&, CompilerContext& ctx) {
  auto top = ctx.Switches.Peek();
  if (!top) return Wrapf(top.error(), "DEFAULT: %w");
  SwitchInfo& sw = **top;
  std::vector<std::string> out;
  if (sw.NeedsPendingCode) {
    // The last CASE's mismatch lands at the DEFAULT block.
    out.push_back(Sprintf("\tjmp %s", sw.EndLabel));
    out.push_back(sw.PendingSkipLabel);
  }
  sw.HasDefault = true;
  sw.NeedsPendingCode = false;
  sw.PendingSkipLabel.clear();
  return out;
}

Result<NoRecord> parseEndSwitch(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 1) return Errorf("ENDSWITCH: expected 1 parameter (ENDSWITCH), got %d", p.size());
  if (ctx.Switches.IsEmpty()) return MakeError("ENDSWITCH: not inside a SWITCH statement");
  ctx.Blocks.Close(BlockKind::Switch);
  return NoRecord{};
}

Result<std::vector<std::string>> generateEndSwitch(const NoRecord&, CompilerContext& ctx) {
  auto top = ctx.Switches.Pop();
  if (!top) return Wrapf(top.error(), "ENDSWITCH: %w");
  const SwitchInfo& sw = **top;
  std::vector<std::string> out;
  if (sw.NeedsPendingCode) out.push_back(sw.PendingSkipLabel);  // the end label follows at once
  out.push_back(sw.EndLabel);
  return out;
}

}  // namespace

Statement SwitchStatement() {
  return MakeStatement<parseSwitch, GenerateNothing>({.name = "SWITCH", .keywords = {"SWITCH"}});
}
Statement CaseStatement() { return MakeStatement<parseCase, generateCase>({.name = "CASE", .keywords = {"CASE"}}); }
Statement DefaultStatement() {
  return MakeStatement<parseDefault, generateDefault>({.name = "DEFAULT", .keywords = {"DEFAULT"}});
}
Statement EndSwitchStatement() {
  return MakeStatement<parseEndSwitch, generateEndSwitch>({.name = "ENDSWITCH", .keywords = {"ENDSWITCH"}});
}

}  // namespace tvx
