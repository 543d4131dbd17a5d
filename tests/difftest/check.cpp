#include "difftest/check.h"

#include <functional>
#include <sstream>

#include "runtime/run_tvx.h"

namespace tvx::difftest {

Verdict Check(const Program& p, bool optimize) {
  harness::TvxRunOptions options;
  options.optimize = optimize;
  options.maxCycles = 20'000'000;
  harness::TvxRunResult r = harness::RunTvx(ToSource(p), options);
  Verdict v;
  if (!r.compiled) {
    v.why = "compile failed: " + r.compileError + "\n" + r.compilerStderr;
    return v;
  }
  if (!r.ok()) {
    v.why = "run failed: " + r.Describe();
    return v;
  }
  State got;
  for (const Var& var : p.vars) {
    auto addr = r.Symbol(var.name);
    if (!addr) {
      v.why = "no symbol " + var.name;
      return v;
    }
    auto a = static_cast<uint16_t>(*addr);
    got.vars.push_back(var.word ? r.PeekWord(a) : r.Peek(a));
  }
  got.scratch = r.PeekBytes(kScratch, kScratchSize);
  State want = Evaluate(p);
  if (want == got) {
    v.ok = true;
  } else {
    v.why = Diff(p, want, got);
  }
  return v;
}

namespace {

// Every block of the program, so that each can be shrunk in place.
void Blocks(std::vector<Stmt>& b, const std::function<void(std::vector<Stmt>&)>& visit) {
  visit(b);
  for (Stmt& s : b) {
    Blocks(s.body, visit);
    Blocks(s.other, visit);
    for (auto& c : s.bodies) Blocks(c, visit);
  }
}

std::vector<std::vector<Stmt>*> AllBlocks(Program& p) {
  std::vector<std::vector<Stmt>*> out;
  auto add = [&](std::vector<Stmt>& b) { out.push_back(&b); };
  Blocks(p.main, add);
  for (auto& f : p.funcs) Blocks(f, add);
  return out;
}

}  // namespace

Program Shrink(Program p, bool optimize) {
  auto fails = [&](const Program& q) { return !Check(q, optimize).ok; };
  bool progress = true;
  while (progress) {
    progress = false;
    // Walk the blocks by index: a change makes the pointers stale.
    for (size_t bi = 0; bi < AllBlocks(p).size(); ++bi) {
      for (size_t i = 0; i < AllBlocks(p)[bi]->size(); ++i) {
        // Drop the statement, or put its body (or one of its bodies) in its place.
        std::vector<std::vector<Stmt>> replacements = {{}};
        const Stmt& s = (*AllBlocks(p)[bi])[i];
        if (!s.body.empty()) replacements.push_back(s.body);
        if (!s.other.empty()) replacements.push_back(s.other);
        for (const auto& c : s.bodies) replacements.push_back(c);
        for (const auto& rep : replacements) {
          Program q = p;
          std::vector<Stmt>& b = *AllBlocks(q)[bi];
          b.erase(b.begin() + static_cast<long>(i));
          b.insert(b.begin() + static_cast<long>(i), rep.begin(), rep.end());
          if (fails(q)) {
            p = std::move(q);
            progress = true;
            break;
          }
        }
        if (progress) break;
      }
      if (progress) break;
    }
  }
  return p;
}

}  // namespace tvx::difftest
