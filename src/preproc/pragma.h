// Pragmas: an append-only list of immutable name/value sets. Every line
// records the index of the set in force when it was read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "preproc/line.h"

namespace tvx {

struct PragmaSet {
  std::map<std::string, std::string> m;
};

class Pragma {
 public:
  Pragma() : pragmaSetStack_(1) {}

  // Adds a new set: a copy of the newest with name mapped to value.
  void AddPragma(const std::string& name, const std::string& value) {
    PragmaSet next = pragmaSetStack_.back();
    next.m[name] = value;
    for (const auto& [n, v] : next.m) bytes_ += n.size() + v.size() + kEntryCost;
    pragmaSetStack_.push_back(std::move(next));
  }

  // Memory all sets hold together, roughly: every #PRAGMA copies the whole
  // newest set.
  size_t Bytes() const { return bytes_; }

  int GetCurrentPragmaSetIndex() const { return static_cast<int>(pragmaSetStack_.size()) - 1; }

  const PragmaSet& Set(int index) const { return pragmaSetStack_.at(static_cast<size_t>(index)); }

  // The raw value of a pragma in a set ("" when missing).
  std::string Value(int index, const std::string& name) const {
    const auto& m = Set(index).m;
    auto it = m.find(name);
    return it == m.end() ? std::string() : it->second;
  }

  // A pragma is on when its value is neither empty nor exactly "0".
  bool IsOn(int index, const std::string& name) const {
    std::string v = Value(index, name);
    return !v.empty() && v != "0";
  }
  bool IsOn(const Line& line, const std::string& name) const { return IsOn(line.pragmaSetIndex, name); }

  size_t Size() const { return pragmaSetStack_.size(); }

 private:
  static constexpr size_t kEntryCost = 64;  // a map node and two string headers

  std::vector<PragmaSet> pragmaSetStack_;
  size_t bytes_ = 0;
};

}  // namespace tvx
