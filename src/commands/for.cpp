// FOR and NEXT: the counting loop FOR var = start TO end ... NEXT, step 1
// upwards. FOR assigns the start value, skips the loop when start > end and
// places the loop label; NEXT leaves when var has reached end, before
// incrementing it, so a loop up to 255 (byte) or 65535 (word) never wraps.

#include "commands/commands.h"
#include "commands/comparison.h"
#include "commands/condition.h"
#include "commands/let.h"
#include "commands/util.h"
#include "compiler/name_hints.h"
#include "util/format.h"

namespace tvx {
namespace {

struct ForRecord {
  std::string varName;  // the loop variable's full name
  VarKind varKind = kVarByte;
  OperandInfo startOp;
  std::shared_ptr<OperandInfo> endOp;  // shared with the loop's NEXT
  bool useLongJump = false;
  std::string loopLabel;
};

Result<ForRecord> ParseFor(const SplitLine& p, CompilerContext& ctx) {
  const Line& line = p.line;
  if (p.size() != 6) return Errorf("FOR: expected 5 parameters (FOR var = start TO end), got %d", p.size() - 1);
  if (p[2] != "=") return Errorf("FOR: expected '=' at position 3, got %q", p[2]);
  Symbol* var = ctx.symbols.Lookup(p[1], ctx.CurrentScope());
  if (!var) return WithNameHint(Errorf("FOR: unknown variable %q", p[1]), p[1], line, ctx);
  if (var->IsConst()) return Errorf("FOR: cannot use constant %q as loop variable", p[1]);
  ForRecord r;
  r.varName = var->FullName();
  r.varKind = var->GetVarKind();
  auto start = ParseOperand(p[3], ctx);
  if (!start) return Wrapf(start.error(), "FOR: start value: %w");
  if (ToUpper(p[4]) != "TO") return Errorf("FOR: expected 'TO' at position 5, got %q (DOWNTO is not supported)", p[4]);
  auto end = ParseOperand(p[5], ctx);
  if (!end) return Wrapf(end.error(), "FOR: end value: %w");
  if (r.varKind == kVarByte) {
    if (!start->isVar && start->value >= 256) {
      return Errorf("FOR: BYTE variable cannot start at literal %d (max 255)", start->value);
    }
    if (!end->isVar && end->value >= 256) {
      return Errorf("FOR: BYTE variable cannot loop to literal %d (max 255)", end->value);
    }
    if (start->isVar && start->kind == kVarWord) {
      ctx.diagnostics.Report(
          WarningAt(line.filename, line.lineNo, "BYTE loop variable with WORD start value truncates to low byte"));
    }
    if (end->isVar && end->kind == kVarWord) {
      ctx.diagnostics.Report(
          WarningAt(line.filename, line.lineNo, "BYTE loop variable with WORD end value may cause infinite loop"));
    }
  }
  r.startOp = *start;
  r.endOp = std::make_shared<OperandInfo>(*end);
  r.useLongJump = UseLongJump(line, ctx);
  r.loopLabel = ctx.loopStartStack.Push();
  auto info = std::make_shared<ForLoopInfo>();
  info->varName = r.varName;
  info->kind = r.varKind;
  info->endOperand = r.endOp;
  info->loopLabel = r.loopLabel;
  info->skipLabel = ctx.loopEndStack.Push();
  info->useLongJump = r.useLongJump;
  ctx.fors.Push(std::move(info));
  ctx.blocks.Open(BlockKind::For, ctx.currentLine);
  ctx.NoteLongJumpOwner(ctx.currentLine);
  return r;
}

Result<std::vector<std::string>> GenerateFor(const ForRecord& r, CompilerContext& ctx) {
  std::vector<std::string> out;
  if (!(r.startOp.isVar && r.startOp.varName == r.varName)) out = GenerateAssignment(r.startOp, r.varName, r.varKind);
  // The entry test compares the start operand, not the variable, with the end.
  auto test = GenerateComparison(OpLessEqual, r.startOp, r.endOp.get(), r.useLongJump, ctx.loopEndStack,
                                 ctx.generalStack);
  if (!test) return Wrapf(test.error(), "FOR: %w");
  out.insert(out.end(), test->begin(), test->end());
  out.push_back(r.loopLabel);
  return out;
}

// The loop NEXT closes, as its FOR left it.
using NextRecord = std::shared_ptr<ForLoopInfo>;

Result<NextRecord> ParseNext(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 1) {
    Error err = Errorf("NEXT: expected 1 parameter, got %d", p.size());
    if (p.size() == 2) {
      err.hint = "NEXT closes the innermost FOR loop and names no variable: write NEXT alone";
      err.column = WordColumn(p.line.text, p[1]);
    }
    return err;
  }
  // WHILE loops share the loop stacks; a WHILE left open is named.
  std::string openWhile;
  if (const OpenBlock* inner = ctx.blocks.Innermost(BlockKind::While, BlockKind::For);
      inner && inner->kind == BlockKind::While) {
    openWhile = Sprintf(": the innermost open loop is %s, closed by WEND", ctx.DescribeBlock(*inner));
  }
  auto info = ctx.fors.Pop();
  if (!info) return MakeError("NEXT: not inside FOR loop" + openWhile);
  auto start = ctx.loopStartStack.Pop();
  if (!start || *start != (*info)->loopLabel) return MakeError("NEXT: loop stack mismatch" + openWhile);
  auto end = ctx.loopEndStack.Pop();
  if (!end || *end != (*info)->skipLabel) return MakeError("NEXT: loop stack mismatch" + openWhile);
  ctx.blocks.Close(BlockKind::For);
  return std::move(*info);
}

// Leaves the loop (jumps to the skip label) when the variable equals the end.
std::vector<std::string> EndTest(const ForLoopInfo& info, CompilerContext& ctx) {
  const std::string& v = info.varName;
  const std::string& s = info.skipLabel;
  const OperandInfo& e = *info.endOperand;
  bool longJump = info.useLongJump;
  std::string t;
  if (longJump) {
    t = ctx.generalStack.Push();
    (void)ctx.generalStack.Pop();
  }
  std::string cmpLo = e.isVar ? Sprintf("\tcmp %s", e.varName) : Sprintf("\tcmp #$%02x", e.value & 0xff);
  std::vector<std::string> out{Sprintf("\tlda %s", v), cmpLo};
  if (info.kind == kVarByte) {
    if (longJump) {
      out.insert(out.end(), {Sprintf("\tbne %s", t), Sprintf("\tjmp %s", s), t});
    } else {
      out.push_back(Sprintf("\tbeq %s", s));
    }
    return out;
  }
  std::string cmpHi;
  if (!e.isVar) {
    cmpHi = Sprintf("\tcmp #$%02x", e.value >> 8);
  } else if (e.kind == kVarWord) {
    cmpHi = Sprintf("\tcmp %s+1", e.varName);
  } else {
    cmpHi = "\tcmp #$00";
  }
  if (longJump) {
    out.insert(out.end(), {Sprintf("\tbne %s", t), Sprintf("\tlda %s+1", v), cmpHi, Sprintf("\tbne %s", t),
                           Sprintf("\tjmp %s", s), t});
  } else {
    out.insert(out.end(), {"\tbne +", Sprintf("\tlda %s+1", v), cmpHi, Sprintf("\tbeq %s", s), "+"});
  }
  return out;
}

Result<std::vector<std::string>> GenerateNext(const NextRecord& info, CompilerContext& ctx) {
  std::vector<std::string> out = EndTest(*info, ctx);
  const std::string& v = info->varName;
  if (info->kind == kVarByte) {
    out.push_back(Sprintf("\tinc %s", v));
  } else {
    std::string u = ctx.generalStack.Push();
    out.push_back(Sprintf("\tinc %s", v));
    out.push_back(Sprintf("\tbne %s", u));
    out.push_back(Sprintf("\tinc %s+1", v));
    out.push_back(u);
  }
  out.push_back(Sprintf("\tjmp %s", info->loopLabel));
  out.push_back(info->skipLabel);
  return out;
}

}  // namespace

Statement ForStatement() { return MakeStatement<ParseFor, GenerateFor>({.name = "FOR", .keywords = {"FOR"}}); }
Statement NextStatement() { return MakeStatement<ParseNext, GenerateNext>({.name = "NEXT", .keywords = {"NEXT"}}); }

}  // namespace tvx
