// IF, ELSE and ENDIF: the conditional block. The three meet only through
// the IF stack, on which IF leaves the label its condition jumps to when
// false, and ELSE the label behind the ELSE branch.
#include "commands/commands.h"
#include "commands/condition.h"
#include "commands/util.h"
#include "util/format.h"

namespace tvx {
namespace {

struct IfRecord {
  Condition cond;
  bool useLongJump = false;
};

Result<IfRecord> ParseIf(const SplitLine& p, CompilerContext& ctx) {
  auto c = ParseCondition(p.params, "IF", "THEN", ctx);
  if (!c) return c.error();
  IfRecord r{std::move(*c), UseLongJump(p.line, ctx)};
  (void)ctx.ifStack.Push();
  ctx.blocks.Open(BlockKind::If, ctx.currentLine);
  ctx.NoteLongJumpOwner(ctx.currentLine);
  return r;
}

Result<std::vector<std::string>> GenerateIf(const IfRecord& r, CompilerContext& ctx) {
  auto lines = GenerateCondition(r.cond, r.useLongJump, ctx.ifStack, ctx);
  if (!lines) return Wrapf(lines.error(), "IF: %w");
  return lines;
}

// The label the IF's condition jumps to, and the one behind the ELSE branch.
struct ElseRecord {
  std::string skipLabel;
  std::string endifLabel;
};

Result<ElseRecord> ParseElse(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 1) return Errorf("ELSE: expected 1 parameter, got %d", p.size());
  auto l = ctx.ifStack.Pop();
  if (!l) return MakeError("ELSE: not inside IF block");
  return ElseRecord{std::move(*l), ctx.ifStack.Push()};
}

Result<std::vector<std::string>> GenerateElse(const ElseRecord& r, CompilerContext&) {
  return std::vector<std::string>{Sprintf("\tjmp %s", r.endifLabel), r.skipLabel};
}

struct EndIfRecord {
  std::string endLabel;
};

Result<EndIfRecord> ParseEndIf(const SplitLine& p, CompilerContext& ctx) {
  if (p.size() != 1) return Errorf("ENDIF: expected 1 parameter, got %d", p.size());
  auto l = ctx.ifStack.Pop();
  if (!l) return MakeError("ENDIF: not inside IF block");
  ctx.blocks.Close(BlockKind::If);
  return EndIfRecord{std::move(*l)};
}

Result<std::vector<std::string>> GenerateEndIf(const EndIfRecord& r, CompilerContext&) {
  return std::vector<std::string>{r.endLabel};
}

}  // namespace

Statement IfStatement() { return MakeStatement<ParseIf, GenerateIf>({.name = "IF", .keywords = {"IF"}}); }
Statement ElseStatement() { return MakeStatement<ParseElse, GenerateElse>({.name = "ELSE", .keywords = {"ELSE"}}); }
Statement EndIfStatement() {
  return MakeStatement<ParseEndIf, GenerateEndIf>({.name = "ENDIF", .keywords = {"ENDIF"}});
}

}  // namespace tvx
