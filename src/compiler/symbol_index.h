// An index of symbols by name, for the symbol table's lookups.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tvx {

struct Symbol;

// SymbolIndex finds symbols by a key made of their own strings: by scope
// and name, or by full (assembler) name. It keeps only each key's hash and
// the symbol, in one open-addressed array, so a lookup hashes the name
// once and mostly touches one slot; no key is copied.
class SymbolIndex {
 public:
  enum class KeyKind { ScopeAndName, FullName };
  explicit SymbolIndex(KeyKind kind) : kind_(kind) {}

  // For KeyKind::FullName, scope is ignored and name is the full name.
  Symbol* Find(std::string_view scope, std::string_view name) const;
  // Adds s, whose key must not be in the index yet. s must outlive the index.
  void Insert(Symbol* s);
  size_t Size() const { return count_; }

 private:
  struct Slot {
    uint64_t hash = 0;
    Symbol* sym = nullptr;  // nullptr: empty
  };
  size_t Home(uint64_t hash) const;
  void Place(const Slot& slot);
  void Grow();

  KeyKind kind_;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
  int shift_ = 64;           // 64 - log2(slots_.size())
  size_t count_ = 0;
};

}  // namespace tvx
