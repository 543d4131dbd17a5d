#include "compiler/context.h"

#include "util/format.h"
#include "util/strings.h"

namespace tvx {

CompilerContext::CompilerContext(const Pragma& pragma)
    : PragmaSets(pragma), Functions(Symbols, GeneralStack, ConstStrHandler, PragmaSets) {
  Functions.SetDiagnostics(&Diagnostics);
  Symbols.SetPragma(&PragmaSets);
}

ScopeList CompilerContext::CurrentScope() const {
  const std::string& f = Functions.CurrentFunction();
  if (f.empty()) return {};
  return {f};
}

const Line* CompilerContext::LineAt(int32_t index) const {
  if (!Lines || index < 0 || static_cast<size_t>(index) >= Lines->size()) return nullptr;
  return &(*Lines)[static_cast<size_t>(index)];
}

std::string CompilerContext::DescribeBlock(const OpenBlock& block) const {
  const Line* l = LineAt(block.LineIndex);
  if (!l) return Sprintf("a %s", BlockOpener(block.Kind));
  return Sprintf("the %s at %s:%d (%s)", BlockOpener(block.Kind), l->Filename, l->LineNo, TrimSpace(l->Text));
}

void CompilerContext::NoteLongJumpOwner(int32_t owner) {
  if (CurrentLine < 0 || !Lines) return;
  if (LongJumps.Owner.size() < Lines->size()) LongJumps.Owner.resize(Lines->size(), -1);
  LongJumps.Owner[static_cast<size_t>(CurrentLine)] = owner;
}

std::unique_ptr<CompilerContext> NewCompilerContext(const Pragma& pragma) {
  return std::make_unique<CompilerContext>(pragma);
}

}  // namespace tvx
