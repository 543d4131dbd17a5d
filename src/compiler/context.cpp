#include "compiler/context.h"

#include "util/format.h"
#include "util/strings.h"

namespace tvx {

CompilerContext::CompilerContext(const Pragma& pragma)
    : pragmaSets(pragma), functions(symbols, generalStack, constStrHandler, pragmaSets) {
  functions.SetDiagnostics(&diagnostics);
  symbols.SetPragma(&pragmaSets);
}

ScopeList CompilerContext::CurrentScope() const {
  const std::string& f = functions.CurrentFunction();
  if (f.empty()) return {};
  return {f};
}

const Line* CompilerContext::LineAt(int32_t index) const {
  if (!lines || index < 0 || static_cast<size_t>(index) >= lines->size()) return nullptr;
  return &(*lines)[static_cast<size_t>(index)];
}

std::string CompilerContext::DescribeBlock(const OpenBlock& block) const {
  const Line* l = LineAt(block.lineIndex);
  if (!l) return Sprintf("a %s", BlockOpener(block.kind));
  return Sprintf("the %s at %s:%d (%s)", BlockOpener(block.kind), l->filename, l->lineNo, TrimSpace(l->text));
}

void CompilerContext::NoteLongJumpOwner(int32_t owner) {
  if (currentLine < 0 || !lines) return;
  if (longJumps.owner.size() < lines->size()) longJumps.owner.resize(lines->size(), -1);
  longJumps.owner[static_cast<size_t>(currentLine)] = owner;
}

std::unique_ptr<CompilerContext> NewCompilerContext(const Pragma& pragma) {
  return std::make_unique<CompilerContext>(pragma);
}

}  // namespace tvx
