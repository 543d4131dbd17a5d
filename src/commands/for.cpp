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

class ForCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"FOR"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"FOR"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    varName_.clear();
    varKind_ = VarByte;
    startOp_ = OperandInfo{};
    endOp_ = nullptr;
    useLongJump_ = false;
    loopLabel_.clear();
    skipLabel_.clear();
    auto words = ParseParams(line.Text);
    if (!words) return words.error();
    const auto& p = *words;
    if (p.size() != 6) return Errorf("FOR: expected 5 parameters (FOR var = start TO end), got %d", p.size() - 1);
    if (p[2] != "=") return Errorf("FOR: expected '=' at position 3, got %q", p[2]);
    Symbol* var = ctx.Symbols.Lookup(p[1], ctx.CurrentScope());
    if (!var) return WithNameHint(Errorf("FOR: unknown variable %q", p[1]), p[1], line, ctx);
    if (var->IsConst()) return Errorf("FOR: cannot use constant %q as loop variable", p[1]);
    varName_ = var->FullName();
    varKind_ = var->GetVarKind();
    auto start = ParseOperand(p[3], ctx);
    if (!start) return Wrapf(start.error(), "FOR: start value: %w");
    if (ToUpper(p[4]) != "TO") return Errorf("FOR: expected 'TO' at position 5, got %q (DOWNTO is not supported)", p[4]);
    auto end = ParseOperand(p[5], ctx);
    if (!end) return Wrapf(end.error(), "FOR: end value: %w");
    if (varKind_ == VarByte) {
      if (!start->IsVar && start->Value >= 256) {
        return Errorf("FOR: BYTE variable cannot start at literal %d (max 255)", start->Value);
      }
      if (!end->IsVar && end->Value >= 256) {
        return Errorf("FOR: BYTE variable cannot loop to literal %d (max 255)", end->Value);
      }
      if (start->IsVar && start->Kind == VarWord) {
        ctx.Diagnostics.Report(
            WarningAt(line.Filename, line.LineNo, "BYTE loop variable with WORD start value truncates to low byte"));
      }
      if (end->IsVar && end->Kind == VarWord) {
        ctx.Diagnostics.Report(
            WarningAt(line.Filename, line.LineNo, "BYTE loop variable with WORD end value may cause infinite loop"));
      }
    }
    startOp_ = *start;
    endOp_ = std::make_shared<OperandInfo>(*end);
    useLongJump_ = UseLongJump(line, ctx);
    loopLabel_ = ctx.LoopStartStack.Push();
    skipLabel_ = ctx.LoopEndStack.Push();
    auto info = std::make_shared<ForLoopInfo>();
    info->VarName = varName_;
    info->Kind = varKind_;
    info->EndOperand = endOp_;
    info->LoopLabel = loopLabel_;
    info->SkipLabel = skipLabel_;
    info->UseLongJump = useLongJump_;
    ctx.Fors.Push(std::move(info));
    ctx.Blocks.Open(BlockKind::For, ctx.CurrentLine);
    ctx.NoteLongJumpOwner(ctx.CurrentLine);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    std::vector<std::string> out;
    if (!(startOp_.IsVar && startOp_.VarName == varName_)) out = GenerateAssignment(startOp_, varName_, varKind_);
    // The entry test compares the start operand, not the variable, with the end.
    auto test = GenerateComparison(OpLessEqual, &startOp_, endOp_.get(), useLongJump_, ctx.LoopEndStack,
                                   ctx.GeneralStack);
    if (!test) return Wrapf(test.error(), "FOR: %w");
    out.insert(out.end(), test->begin(), test->end());
    out.push_back(loopLabel_);
    return out;
  }

 private:
  std::string varName_;
  VarKind varKind_ = VarByte;
  OperandInfo startOp_;
  std::shared_ptr<OperandInfo> endOp_;
  bool useLongJump_ = false;
  std::string loopLabel_;
  std::string skipLabel_;
};

class NextCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"NEXT"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"NEXT"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    info_ = nullptr;
    auto words = ParseParams(line.Text);
    if (!words) return words.error();
    if (words->size() != 1) {
      Error err = Errorf("NEXT: expected 1 parameter, got %d", words->size());
      if (words->size() == 2) {
        err.hint = "NEXT closes the innermost FOR loop and names no variable: write NEXT alone";
        err.column = WordColumn(line.Text, (*words)[1]);
      }
      return err;
    }
    // WHILE loops share the loop stacks; a WHILE left open is named.
    std::string openWhile;
    if (const OpenBlock* inner = ctx.Blocks.Innermost(BlockKind::While, BlockKind::For);
        inner && inner->Kind == BlockKind::While) {
      openWhile = Sprintf(": the innermost open loop is %s, closed by WEND", ctx.DescribeBlock(*inner));
    }
    auto info = ctx.Fors.Pop();
    if (!info) return MakeError("NEXT: not inside FOR loop" + openWhile);
    info_ = *info;
    auto start = ctx.LoopStartStack.Pop();
    if (!start || *start != info_->LoopLabel) return MakeError("NEXT: loop stack mismatch" + openWhile);
    auto end = ctx.LoopEndStack.Pop();
    if (!end || *end != info_->SkipLabel) return MakeError("NEXT: loop stack mismatch" + openWhile);
    ctx.Blocks.Close(BlockKind::For);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    std::vector<std::string> out = endTest(ctx);
    const std::string& v = info_->VarName;
    if (info_->Kind == VarByte) {
      out.push_back(Sprintf("\tinc %s", v));
    } else {
      std::string u = ctx.GeneralStack.Push();
      out.push_back(Sprintf("\tinc %s", v));
      out.push_back(Sprintf("\tbne %s", u));
      out.push_back(Sprintf("\tinc %s+1", v));
      out.push_back(u);
    }
    out.push_back(Sprintf("\tjmp %s", info_->LoopLabel));
    out.push_back(info_->SkipLabel);
    return out;
  }

 private:
  // Leaves the loop (jumps to the skip label) when the variable equals the end.
  std::vector<std::string> endTest(CompilerContext& ctx) const {
    const std::string& v = info_->VarName;
    const std::string& s = info_->SkipLabel;
    const OperandInfo& e = *info_->EndOperand;
    bool longJump = info_->UseLongJump;
    std::string t;
    if (longJump) {
      t = ctx.GeneralStack.Push();
      (void)ctx.GeneralStack.Pop();
    }
    std::string cmpLo = e.IsVar ? Sprintf("\tcmp %s", e.VarName) : Sprintf("\tcmp #$%02x", e.Value & 0xff);
    std::vector<std::string> out{Sprintf("\tlda %s", v), cmpLo};
    if (info_->Kind == VarByte) {
      if (longJump) {
        out.insert(out.end(), {Sprintf("\tbne %s", t), Sprintf("\tjmp %s", s), t});
      } else {
        out.push_back(Sprintf("\tbeq %s", s));
      }
      return out;
    }
    std::string cmpHi;
    if (!e.IsVar) {
      cmpHi = Sprintf("\tcmp #$%02x", e.Value >> 8);
    } else if (e.Kind == VarWord) {
      cmpHi = Sprintf("\tcmp %s+1", e.VarName);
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

  std::shared_ptr<ForLoopInfo> info_;
};

}  // namespace

std::unique_ptr<Command> NewForCommand() { return std::make_unique<ForCommand>(); }
std::unique_ptr<Command> NewNextCommand() { return std::make_unique<NextCommand>(); }

}  // namespace tvx
