// Stage 3 (-O only), optimize: CompiledCode in, the same with its main
// code optimized out; the one place where the compiler calls the optimizer.
#include "compiler/optimize.h"

#include "optimizer/optimizer.h"

namespace tvx {

void OptimizeCode(CompiledCode& code, CompilerContext& ctx) {
  const AsmLines& main = code.Main;
  std::vector<opt::AsmLine> lines(main.Size());
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i].text = std::string(main[i]);
    lines[i].origin = i < code.MainOrigin.size() ? code.MainOrigin[i] : -1;
    lines[i].fixed = true;
    lines[i].tag = static_cast<uint32_t>(i);
  }
  for (const LineSpan& s : code.Optimizable) {
    for (size_t i = s.First; i < s.End && i < lines.size(); ++i) lines[i].fixed = false;
  }
  opt::Facts facts;
  for (const auto& s : ctx.Symbols.Symbols()) {
    if (!s->IsConst() && !s->IsAbsolute()) facts.variables.emplace(s->FullName(), s->IsWord());
  }
  for (size_t i = 0; i < code.Deferred.Size(); ++i) facts.otherText.emplace_back(code.Deferred[i]);
  facts.reachChecked = ctx.LongJumps.ReachChecked;
  facts.counted = ctx.LongJumps.Counted;
  opt::Optimize(lines, facts);
  for (const auto& l : lines) {
    if (l.guessed) ctx.LongJumps.Guessed.insert(l.origin);
  }

  AsmLines out;
  out.Reserve(lines.size(), main.Text().size());
  for (const auto& l : lines) out.Add(l.text);
  code.Main = std::move(out);
  if (code.Tracked) {
    code.MainOrigin.clear();
    for (const auto& l : lines) code.MainOrigin.push_back(l.origin);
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
  for (FunctionCode& f : code.Functions) {
    f.First = moved(f.First);
    f.End = moved(f.End);
  }
  for (LineSpan& s : code.Optimizable) s = {moved(s.First), moved(s.End)};
}

}  // namespace tvx
