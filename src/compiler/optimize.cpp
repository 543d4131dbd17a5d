// The one place where the compiler hands its main code to the optimizer.
#include "compiler/compiler.h"
#include "optimizer/optimizer.h"

namespace tvx {

void Compiler::optimizeMain(AsmLines& mainCode, std::vector<int32_t>& origin,
                            const std::vector<std::pair<uint32_t, uint32_t>>& free) const {
  std::vector<opt::AsmLine> lines(mainCode.Size());
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i].text = std::string(mainCode[i]);
    lines[i].origin = i < origin.size() ? origin[i] : -1;
    lines[i].fixed = true;
  }
  for (const auto& [first, end] : free) {
    for (size_t i = first; i < end && i < lines.size(); ++i) lines[i].fixed = false;
  }
  opt::Facts facts;
  for (const auto& s : ctx_.Symbols.Symbols()) {
    if (!s->IsConst() && !s->IsAbsolute()) facts.variables.emplace(s->FullName(), s->IsWord());
  }
  for (size_t i = 0; i < deferredAsm_.Size(); ++i) facts.otherText.emplace_back(deferredAsm_[i]);
  facts.reachChecked = ctx_.LongJumps.ReachChecked;
  facts.counted = ctx_.LongJumps.Counted;
  opt::Optimize(lines, facts);
  for (const auto& l : lines) {
    if (l.guessed) ctx_.LongJumps.Guessed.insert(l.origin);
  }
  AsmLines out;
  out.Reserve(lines.size(), mainCode.Text().size());
  for (const auto& l : lines) out.Add(l.text);
  mainCode = std::move(out);
  if (!origin.empty()) {
    origin.clear();
    for (const auto& l : lines) origin.push_back(l.origin);
  }
}

}  // namespace tvx
