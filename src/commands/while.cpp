// WHILE, WEND and BREAK: the pre-tested loop. WHILE pushes a start and an
// end label on the loop stacks (shared with FOR), so BREAK leaves the
// innermost loop of either kind.
#include "commands/commands.h"
#include "commands/condition.h"
#include "commands/util.h"
#include "util/format.h"

namespace tvx {
namespace {

struct WhileRecord {
  Condition cond;
  bool useLongJump = false;
  std::string loopLabel;
};

Result<WhileRecord> ParseWhile(const SplitLine& p, CompilerContext& ctx) {
  auto c = ParseCondition(p.params, "WHILE", "DO", ctx);
  if (!c) return c.error();
  WhileRecord r{std::move(*c), UseLongJump(p.line, ctx), ctx.loopStartStack.Push()};
  (void)ctx.loopEndStack.Push();
  ctx.blocks.Open(BlockKind::While, ctx.currentLine);
  ctx.NoteLongJumpOwner(ctx.currentLine);
  return r;
}

Result<std::vector<std::string>> GenerateWhile(const WhileRecord& r, CompilerContext& ctx) {
  std::vector<std::string> out{r.loopLabel};
  auto lines = GenerateCondition(r.cond, r.useLongJump, ctx.loopEndStack, ctx);
  if (!lines) return Wrapf(lines.error(), "WHILE: %w");
  out.insert(out.end(), lines->begin(), lines->end());
  return out;
}

// The labels of the loop's start and of its end.
struct WendRecord {
  std::string loopLabel;
  std::string skipLabel;
};

Result<WendRecord> ParseWend(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 1) return Errorf("WEND: expected 1 parameter, got %d", p.size());
  // FOR loops share the loop stacks: WEND must not take a FOR's labels.
  if (const OpenBlock* inner = ctx.blocks.Innermost(BlockKind::While, BlockKind::For);
      inner && inner->kind == BlockKind::For) {
    return Errorf("WEND: loop stack mismatch: the innermost open loop is %s, closed by NEXT",
                  ctx.DescribeBlock(*inner));
  }
  auto start = ctx.loopStartStack.Pop();
  if (!start) return MakeError("WEND: not inside WHILE loop");
  auto end = ctx.loopEndStack.Pop();
  if (!end) return MakeError("WEND: not inside WHILE loop");
  ctx.blocks.Close(BlockKind::While);
  return WendRecord{std::move(*start), std::move(*end)};
}

Result<std::vector<std::string>> GenerateWend(const WendRecord& r, CompilerContext&) {
  return std::vector<std::string>{Sprintf("\tjmp %s", r.loopLabel), r.skipLabel};
}

// The end label of the innermost loop.
struct BreakRecord {
  std::string skipLabel;
};

Result<BreakRecord> ParseBreak(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 1) return Errorf("BREAK: expected 1 parameter, got %d", p.size());
  auto end = ctx.loopEndStack.Peek();
  if (!end) return MakeError("BREAK: not inside WHILE loop");
  return BreakRecord{std::move(*end)};
}

// Always the absolute jump: the loop end may be far away.
Result<std::vector<std::string>> GenerateBreak(const BreakRecord& r, CompilerContext&) {
  return std::vector<std::string>{Sprintf("\tjmp %s", r.skipLabel)};
}

}  // namespace

Statement WhileStatement() {
  return MakeStatement<ParseWhile, GenerateWhile>({.name = "WHILE", .keywords = {"WHILE"}});
}
Statement WendStatement() { return MakeStatement<ParseWend, GenerateWend>({.name = "WEND", .keywords = {"WEND"}}); }
Statement BreakStatement() {
  return MakeStatement<ParseBreak, GenerateBreak>({.name = "BREAK", .keywords = {"BREAK"}});
}

}  // namespace tvx
