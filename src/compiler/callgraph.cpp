// End-of-compilation analyses over the declared functions and the calls:
// absolute addresses shared along call chains, never-called functions, and
// the functions to remove from the output.
#include <algorithm>
#include <deque>

#include "compiler/funchandler.h"
#include "util/format.h"

namespace tvx {

bool FunctionHandler::HasPragma(const FuncDecl& decl, const char* name) const {
  return pragma_.IsOn(decl.declLine, name);
}

std::map<std::string, std::set<uint16_t>> FunctionHandler::GetTransitiveAddresses(
    const std::string& name, const std::map<std::string, std::set<uint16_t>>& addrs,
    std::set<std::string>& visited) const {
  std::map<std::string, std::set<uint16_t>> result;
  if (!visited.insert(name).second) return result;
  for (const auto& g : Callees(name)) {
    auto a = addrs.find(g);
    if (a != addrs.end()) result[g] = a->second;
    for (auto& [fn, more] : GetTransitiveAddresses(g, addrs, visited)) result[fn].insert(more.begin(), more.end());
  }
  return result;
}

std::vector<std::string> FunctionHandler::FindCallChain(const std::string& from, const std::string& to) const {
  struct Node {
    std::string funcName;
    std::vector<std::string> path;
  };
  std::deque<Node> queue{Node{from, {from}}};
  std::set<std::string> visited;
  while (!queue.empty()) {
    Node n = std::move(queue.front());
    queue.pop_front();
    if (!visited.insert(n.funcName).second) continue;
    if (n.funcName == to) return n.path;
    for (const auto& g : Callees(n.funcName)) {
      if (visited.count(g)) continue;
      std::vector<std::string> path = n.path;
      path.push_back(g);
      queue.push_back(Node{g, std::move(path)});
    }
  }
  return {from, to};
}

std::vector<AbsoluteOverlap> FunctionHandler::AnalyzeAbsoluteOverlaps() const {
  std::map<std::string, AbsoluteOverlap> kept;
  const auto all = AllAbsoluteAddresses();
  for (const auto& [f, addrs] : all) {
    std::set<std::string> visited;
    auto reachable = GetTransitiveAddresses(f, all, visited);
    for (uint16_t a : addrs) {
      for (const auto& [g, gAddrs] : reachable) {
        if (!gAddrs.count(a)) continue;
        auto chain = FindCallChain(f, g);
        std::string key = Sprintf("%s:%s:%04x", f, g, a);
        auto it = kept.find(key);
        if (it == kept.end() || chain.size() < it->second.callChain.size()) {
          kept[key] = AbsoluteOverlap{f, g, a, std::move(chain)};
        }
      }
    }
  }
  std::vector<AbsoluteOverlap> out;
  out.reserve(kept.size());
  for (auto& [key, rec] : kept) out.push_back(std::move(rec));
  return out;
}

std::optional<Diagnostic> FunctionHandler::AbsoluteOverlapWarning() const {
  auto records = AnalyzeAbsoluteOverlaps();
  if (records.empty()) return std::nullopt;
  // Names per address, in the order the (sorted) records mention them.
  std::map<uint16_t, std::vector<std::string>> byAddr;
  auto addName = [](std::vector<std::string>& names, const std::string& n) {
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  };
  for (const auto& r : records) {
    auto& names = byAddr[r.address];
    addName(names, r.func1);
    addName(names, r.func2);
  }
  Diagnostic w;
  w.severity = Severity::Warning;
  w.message = "Detected overlapping absolute addresses in function call chains:";
  for (const auto& [addr, names] : byAddr) {
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];
    Diagnostic note;
    note.severity = Severity::Note;
    note.message = Sprintf("Address $%04X used by: %s", addr, joined);
    Diagnostic count;
    count.severity = Severity::Note;
    count.message = Sprintf("%d function(s) share this address in overlapping call chains", names.size());
    note.related.push_back(std::move(count));
    w.related.push_back(std::move(note));
  }
  Diagnostic risk;
  risk.severity = Severity::Note;
  risk.message = "These conflicts may cause data corruption when functions are active simultaneously.";
  w.related.push_back(std::move(risk));
  return w;
}

std::vector<Diagnostic> FunctionHandler::CheckUnusedFunctions() const {
  std::vector<Diagnostic> warnings;
  for (const auto& f : functions_) {
    if (WasCalled(f.name)) continue;
    bool groupCalled = false;
    for (const auto& m : GroupMembers(f.name)) groupCalled = groupCalled || WasCalled(m);
    if (groupCalled) continue;
    if (HasPragma(f, "_P_IGNORE_UNUSED") || HasPragma(f, "_P_REMOVE_UNUSED")) continue;
    warnings.push_back(WarningAt(f.declLine.filename, f.declLine.lineNo,
                                 Sprintf("function '%s' declared but never called", f.name)));
  }
  return warnings;
}

NameSet FunctionHandler::GetFunctionsToRemove() const {
  NameSet remove;
  std::set<std::string> handled;
  for (const auto& f : functions_) {
    if (handled.count(f.name)) continue;
    auto members = GroupMembers(f.name);
    bool removable = true;
    for (const auto& m : members) {
      handled.insert(m);
      const FuncDecl* d = FindFunc(m);
      if (WasCalled(m) || !d || !HasPragma(*d, "_P_REMOVE_UNUSED")) removable = false;
    }
    if (removable) {
      remove.insert(members.begin(), members.end());
    }
  }
  return remove;
}

NameSet FunctionHandler::GetFunctionsWithRemovePragma() const {
  NameSet set;
  std::set<std::string> handled;
  for (const auto& f : functions_) {
    if (handled.count(f.name)) continue;
    auto members = GroupMembers(f.name);
    bool any = false;
    for (const auto& m : members) {
      handled.insert(m);
      const FuncDecl* d = FindFunc(m);
      if (d && HasPragma(*d, "_P_REMOVE_UNUSED")) any = true;
    }
    if (any) {
      set.insert(members.begin(), members.end());
    }
  }
  return set;
}

}  // namespace tvx
