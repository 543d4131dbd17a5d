// IF, ELSE and ENDIF: the conditional block. The three meet only through
// the IF stack, on which IF leaves the label its condition jumps to when
// false, and ELSE the label behind the ELSE branch.
#include "commands/commands.h"
#include "commands/condition.h"
#include "commands/util.h"
#include "util/format.h"

namespace tvx {
namespace {

class IfCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"IF"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"IF"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    cond_ = Condition{};
    useLongJump_ = false;
    skipLabel_.clear();
    auto words = ParseParams(line.Text);
    if (!words) return words.error();
    auto c = ParseCondition(*words, "IF", "THEN", ctx);
    if (!c) return c.error();
    cond_ = std::move(*c);
    useLongJump_ = UseLongJump(line, ctx);
    skipLabel_ = ctx.IfStack.Push();
    ctx.Blocks.Open(BlockKind::If, ctx.CurrentLine);
    ctx.NoteLongJumpOwner(ctx.CurrentLine);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    auto lines = GenerateCondition(cond_, useLongJump_, ctx.IfStack, ctx);
    if (!lines) return Wrapf(lines.error(), "IF: %w");
    return lines;
  }

 private:
  Condition cond_;
  bool useLongJump_ = false;
  std::string skipLabel_;
};

class ElseCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"ELSE"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"ELSE"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    skipLabel_.clear();
    endifLabel_.clear();
    auto words = ParseParams(line.Text);
    if (!words) return words.error();
    if (words->size() != 1) return Errorf("ELSE: expected 1 parameter, got %d", words->size());
    auto l = ctx.IfStack.Pop();
    if (!l) return MakeError("ELSE: not inside IF block");
    skipLabel_ = *l;
    endifLabel_ = ctx.IfStack.Push();
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override {
    return std::vector<std::string>{Sprintf("\tjmp %s", endifLabel_), skipLabel_};
  }

 private:
  std::string skipLabel_;
  std::string endifLabel_;
};

class EndIfCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"ENDIF"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"ENDIF"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    endLabel_.clear();
    auto words = ParseParams(line.Text);
    if (!words) return words.error();
    if (words->size() != 1) return Errorf("ENDIF: expected 1 parameter, got %d", words->size());
    auto l = ctx.IfStack.Pop();
    if (!l) return MakeError("ENDIF: not inside IF block");
    endLabel_ = *l;
    ctx.Blocks.Close(BlockKind::If);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override {
    return std::vector<std::string>{endLabel_};
  }

 private:
  std::string endLabel_;
};

}  // namespace

std::unique_ptr<Command> NewIfCommand() { return std::make_unique<IfCommand>(); }
std::unique_ptr<Command> NewElseCommand() { return std::make_unique<ElseCommand>(); }
std::unique_ptr<Command> NewEndIfCommand() { return std::make_unique<EndIfCommand>(); }

}  // namespace tvx
