// WHILE, WEND and BREAK: the pre-tested loop. WHILE pushes a start and an
// end label on the loop stacks (shared with FOR), so BREAK leaves the
// innermost loop of either kind.
#include "commands/commands.h"
#include "commands/condition.h"
#include "commands/util.h"
#include "util/format.h"

namespace tvx {
namespace {

class WhileCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"WHILE"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"WHILE"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    cond_ = Condition{};
    useLongJump_ = false;
    loopLabel_.clear();
    skipLabel_.clear();
    auto words = ParseParams(line.Text);
    if (!words) return words.error();
    auto c = ParseCondition(*words, "WHILE", "DO", ctx);
    if (!c) return c.error();
    cond_ = std::move(*c);
    useLongJump_ = UseLongJump(line, ctx);
    loopLabel_ = ctx.LoopStartStack.Push();
    skipLabel_ = ctx.LoopEndStack.Push();
    ctx.Blocks.Open(BlockKind::While, ctx.CurrentLine);
    ctx.NoteLongJumpOwner(ctx.CurrentLine);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    std::vector<std::string> out{loopLabel_};
    auto lines = GenerateCondition(cond_, useLongJump_, ctx.LoopEndStack, ctx);
    if (!lines) return Wrapf(lines.error(), "WHILE: %w");
    out.insert(out.end(), lines->begin(), lines->end());
    return out;
  }

 private:
  Condition cond_;
  bool useLongJump_ = false;
  std::string loopLabel_;
  std::string skipLabel_;
};

class WendCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"WEND"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"WEND"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    loopLabel_.clear();
    skipLabel_.clear();
    auto words = ParseParams(line.Text);
    if (!words) return words.error();
    if (words->size() != 1) return Errorf("WEND: expected 1 parameter, got %d", words->size());
    // FOR loops share the loop stacks: WEND must not take a FOR's labels.
    if (const OpenBlock* inner = ctx.Blocks.Innermost(BlockKind::While, BlockKind::For);
        inner && inner->Kind == BlockKind::For) {
      return Errorf("WEND: loop stack mismatch: the innermost open loop is %s, closed by NEXT",
                    ctx.DescribeBlock(*inner));
    }
    auto start = ctx.LoopStartStack.Pop();
    if (!start) return MakeError("WEND: not inside WHILE loop");
    auto end = ctx.LoopEndStack.Pop();
    if (!end) return MakeError("WEND: not inside WHILE loop");
    loopLabel_ = *start;
    skipLabel_ = *end;
    ctx.Blocks.Close(BlockKind::While);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override {
    return std::vector<std::string>{Sprintf("\tjmp %s", loopLabel_), skipLabel_};
  }

 private:
  std::string loopLabel_;
  std::string skipLabel_;
};

class BreakCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"BREAK"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"BREAK"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    skipLabel_.clear();
    auto words = ParseParams(line.Text);
    if (!words) return words.error();
    if (words->size() != 1) return Errorf("BREAK: expected 1 parameter, got %d", words->size());
    auto end = ctx.LoopEndStack.Peek();
    if (!end) return MakeError("BREAK: not inside WHILE loop");
    skipLabel_ = *end;
    return Ok();
  }

  // Always the absolute jump: the loop end may be far away.
  Result<std::vector<std::string>> Generate(CompilerContext&) override {
    return std::vector<std::string>{Sprintf("\tjmp %s", skipLabel_)};
  }

 private:
  std::string skipLabel_;
};

}  // namespace

std::unique_ptr<Command> NewWhileCommand() { return std::make_unique<WhileCommand>(); }
std::unique_ptr<Command> NewWendCommand() { return std::make_unique<WendCommand>(); }
std::unique_ptr<Command> NewBreakCommand() { return std::make_unique<BreakCommand>(); }

}  // namespace tvx
