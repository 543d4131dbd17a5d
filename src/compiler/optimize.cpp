// Stage 3 (-O only), optimize: CompiledCode in, the same with its main
// code optimized out; the one place where the compiler calls the optimizer.
#include "compiler/optimize.h"

#include "optimizer/optimizer.h"

namespace tvx {

void OptimizeCode(CompiledCode& code, CompilerContext& ctx) {
  const AsmLines& main = code.main;
  std::vector<opt::AsmLine> lines(main.Size());
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i].text = std::string(main[i]);
    lines[i].origin = i < code.mainOrigin.size() ? code.mainOrigin[i] : -1;
    lines[i].fixed = true;
    lines[i].tag = static_cast<uint32_t>(i);
  }
  for (const LineSpan& s : code.optimizable) {
    for (size_t i = s.first; i < s.end && i < lines.size(); ++i) lines[i].fixed = false;
  }
  opt::Facts facts;
  for (const auto& s : ctx.symbols.Symbols()) {
    if (!s->IsConst() && !s->IsAbsolute()) facts.variables.emplace(s->FullName(), s->IsWord());
  }
  for (size_t i = 0; i < code.deferred.Size(); ++i) facts.otherText.emplace_back(code.deferred[i]);
  facts.reachChecked = ctx.longJumps.reachChecked;
  facts.counted = ctx.longJumps.counted;
  opt::Optimize(lines, facts);
  for (const auto& l : lines) {
    if (l.guessed) ctx.longJumps.guessed.insert(l.origin);
  }

  AsmLines out;
  out.Reserve(lines.size(), main.Text().size());
  for (const auto& l : lines) out.Add(l.text);
  code.main = std::move(out);
  if (code.tracked) {
    code.mainOrigin.clear();
    for (const auto& l : lines) code.mainOrigin.push_back(l.origin);
  }
  // Lines are deleted, never moved: a span's new first line is the first
  // kept line at or after its old one.
  auto moved = [&](uint32_t old) {
    size_t lo = 0, hi = lines.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (lines[mid].tag < old) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return static_cast<uint32_t>(lo);
  };
  for (FunctionCode& f : code.functions) {
    f.first = moved(f.first);
    f.end = moved(f.end);
  }
  for (LineSpan& s : code.optimizable) s = {moved(s.first), moved(s.end)};
}

}  // namespace tvx
