#include "debug/profiler.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

namespace tvx::debug {
namespace {

constexpr int kNoLine = -1;
constexpr int kUnknown = -2;

double Share(uint64_t part, uint64_t whole) {
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

Profiler::Profiler(const DebugInfo& info) : info_(info), pcLine_(0x10000, kUnknown) {
  fnNames_.push_back("(top level)");
  fnFiles_.push_back("");
  exclusive_.resize(1);
  inclusive_.resize(1);
  calls_.resize(1);
  active_.resize(1);
}

int Profiler::FunctionFor(uint16_t entry) {
  if (auto it = fnByEntry_.find(entry); it != fnByEntry_.end()) return it->second;
  std::string name = fmt::format("${:04x}", entry), file;
  for (const DebugFunction& f : info_.functions) {
    if (f.entry == entry) {
      name = f.name;
      file = f.file;
      break;
    }
  }
  int fn = static_cast<int>(fnNames_.size());
  fnNames_.push_back(name);
  fnFiles_.push_back(file);
  exclusive_.emplace_back();
  inclusive_.emplace_back();
  calls_.push_back(0);
  active_.push_back(0);
  fnByEntry_[entry] = fn;
  return fn;
}

int Profiler::LineKey(uint16_t pc) {
  int& key = pcLine_[pc];
  if (key != kUnknown) return key;
  const DebugLine* l = CodeLineAt(info_, pc);
  if (!l) return key = kNoLine;
  auto [it, added] =
      placeIndex_.emplace(std::make_pair(l->range.file, l->range.line), static_cast<int>(places_.size()));
  if (added) places_.push_back({l->range.file, l->range.line, l->range.text});
  return key = it->second;
}

void Profiler::PopTo(int sp) {
  while (!frames_.empty() && sp >= frames_.back().spBefore) {
    const Frame& f = frames_.back();
    int caller = frames_.size() >= 2 ? frames_[frames_.size() - 2].fn : 0;
    Edge& e = edges_[{caller, f.site, f.fn}];
    e.count++;
    e.cost.Add(total_.cycles - f.atCall.cycles, total_.instructions - f.atCall.instructions);
    --active_[static_cast<size_t>(f.fn)];
    frames_.pop_back();
  }
}

sim::StopReason Profiler::Step(sim::C64Machine& machine) {
  sim::Cpu& cpu = machine.GetCpu();
  const sim::Memory& mem = machine.GetMemory();
  const uint16_t pc = cpu.regs.pc;
  const int sp = cpu.regs.sp;
  const uint8_t op = mem[pc];
  const uint64_t c0 = cpu.Cycles(), i0 = cpu.Instructions();
  sim::StopReason r = machine.Step();
  const uint64_t dc = cpu.Cycles() - c0, di = cpu.Instructions() - i0;

  const int fn = frames_.empty() ? 0 : frames_.back().fn;
  // Code without a source line (the ROM) counts for the line that went there.
  int line = LineKey(pc);
  if (line == kNoLine) line = lastLine_;
  lastLine_ = line;
  self_[{fn, line}].Add(dc, di);
  exclusive_[static_cast<size_t>(fn)].Add(dc, di);
  total_.Add(dc, di);
  inclusive_[0].Add(dc, di);
  // Each FUNC on the stack once, however deep it recurses.
  for (size_t k = 0; k < frames_.size(); ++k) {
    int f = frames_[k].fn;
    bool earlier = false;
    for (size_t j = 0; j < k && !earlier; ++j) earlier = frames_[j].fn == f;
    if (!earlier && f != 0) inclusive_[static_cast<size_t>(f)].Add(dc, di);
  }

  const uint16_t target =
      static_cast<uint16_t>(mem[static_cast<uint16_t>(pc + 1)] | mem[static_cast<uint16_t>(pc + 2)] << 8);
  if (op == 0x20 && cpu.regs.sp == static_cast<uint8_t>(sp - 2) && cpu.regs.pc == target && dc > 0) {
    int callee = FunctionFor(target);
    calls_[static_cast<size_t>(callee)]++;
    ++active_[static_cast<size_t>(callee)];
    frames_.push_back({callee, line, sp, total_});
  } else {
    PopTo(cpu.regs.sp);
  }
  return r;
}

sim::StopReason Profiler::Run(sim::C64Machine& machine) {
  sim::StopReason r;
  while ((r = Step(machine)) == sim::StopReason::Running) {
  }
  // Frames still open at the stop are booked as they stand.
  PopTo(0x100);
  return r;
}

std::vector<Profiler::FunctionCost> Profiler::Functions() const {
  std::vector<FunctionCost> out;
  for (size_t k = 0; k < fnNames_.size(); ++k) out.push_back({fnNames_[k], exclusive_[k], inclusive_[k], calls_[k]});
  return out;
}

std::map<std::string, uint64_t> Profiler::LineCycles() const {
  std::map<std::string, uint64_t> out;
  for (const auto& [key, cost] : self_) {
    const int line = key.second;
    std::string name = line < 0 ? "(no source line)"
                                : fmt::format("{}:{}", places_[static_cast<size_t>(line)].file,
                                              places_[static_cast<size_t>(line)].line);
    out[name] += cost.cycles;
  }
  return out;
}

std::string Profiler::Report(size_t topLines) const {
  std::map<int, Cost> byLine;
  for (const auto& [key, cost] : self_) byLine[key.second].Add(cost.cycles, cost.instructions);
  std::vector<std::pair<int, Cost>> lines(byLine.begin(), byLine.end());
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.second.cycles > b.second.cycles; });
  std::string out = fmt::format("tevix-run: profile: {} cycles, {} instructions\n", total_.cycles, total_.instructions);
  out += "   cycles  share  source line\n";
  for (size_t k = 0; k < lines.size() && k < topLines; ++k) {
    const auto& [key, cost] = lines[k];
    std::string where =
        key < 0 ? std::string("(no source line)")
                : fmt::format("{}:{}: {}", places_[static_cast<size_t>(key)].file,
                              places_[static_cast<size_t>(key)].line, places_[static_cast<size_t>(key)].text);
    out += fmt::format("{:9} {:5.1f}%  {}\n", cost.cycles, Share(cost.cycles, total_.cycles), where);
  }
  std::vector<size_t> order(fnNames_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return inclusive_[a].cycles > inclusive_[b].cycles; });
  out += "exclusive  share  inclusive  share   calls  FUNC\n";
  for (size_t k : order) {
    out += fmt::format("{:9} {:5.1f}%  {:9} {:5.1f}%  {:6}  {}\n", exclusive_[k].cycles,
                       Share(exclusive_[k].cycles, total_.cycles), inclusive_[k].cycles,
                       Share(inclusive_[k].cycles, total_.cycles), calls_[k], fnNames_[k]);
  }
  return out;
}

std::string Profiler::Callgrind(const std::string& command) const {
  auto fileOf = [&](int key) { return key < 0 ? std::string("???") : places_[static_cast<size_t>(key)].file; };
  auto lineOf = [&](int key) { return key < 0 ? 0 : places_[static_cast<size_t>(key)].line; };
  std::string out = "# callgrind format\nversion: 1\ncreator: tevix-run\n";
  out += fmt::format("cmd: {}\npositions: line\nevents: Cycles Instructions\n", command);
  out += fmt::format("summary: {} {}\n\n", total_.cycles, total_.instructions);
  // Each FUNC's file: its own, else the file of its costliest line.
  std::vector<std::string> homes = fnFiles_;
  std::vector<uint64_t> best(homes.size(), 0);
  for (const auto& [key, cost] : self_) {
    auto fn = static_cast<size_t>(key.first);
    if (fnFiles_[fn].empty() && (homes[fn].empty() || cost.cycles > best[fn])) {
      homes[fn] = fileOf(key.second);
      best[fn] = cost.cycles;
    }
  }
  for (std::string& home : homes) {
    if (home.empty()) home = "???";
  }
  for (size_t fn = 0; fn < fnNames_.size(); ++fn) {
    const std::string& home = homes[fn];
    std::vector<std::pair<int, Cost>> own;
    for (const auto& [key, cost] : self_) {
      if (key.first == static_cast<int>(fn)) own.emplace_back(key.second, cost);
    }
    out += fmt::format("fl={}\nfn={}\n", home, fnNames_[fn]);
    for (const auto& [key, cost] : own) {
      std::string file = fileOf(key);
      if (file != home) out += fmt::format("fi={}\n", file);
      out += fmt::format("{} {} {}\n", lineOf(key), cost.cycles, cost.instructions);
      if (file != home) out += fmt::format("fe={}\n", home);
    }
    for (const auto& [key, edge] : edges_) {
      auto [caller, site, callee] = key;
      if (caller != static_cast<int>(fn)) continue;
      std::string file = fileOf(site);
      if (file != home) out += fmt::format("fi={}\n", file);
      out += fmt::format("cfl={}\ncfn={}\ncalls={} 0\n{} {} {}\n", homes[static_cast<size_t>(callee)],
                         fnNames_[static_cast<size_t>(callee)], edge.count, lineOf(site), edge.cost.cycles,
                         edge.cost.instructions);
      if (file != home) out += fmt::format("fe={}\n", home);
    }
    out += "\n";
  }
  return out;
}

}  // namespace tvx::debug
