#include "compiler/symbol_index.h"

#include "compiler/symboltable.h"

namespace tvx {
namespace {

// FNV-1a: names are short, and this is several times cheaper over a few
// bytes than a general string hash.
constexpr uint64_t kOffset = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

inline uint64_t Fnv(uint64_t h, std::string_view s) {
  for (unsigned char c : s) h = (h ^ c) * kPrime;
  return h;
}

inline uint64_t HashOf(SymbolIndex::KeyKind kind, std::string_view scope, std::string_view name) {
  if (kind == SymbolIndex::KeyKind::FullName) return Fnv(kOffset, name);
  // The separator keeps ("ab", "c") and ("a", "bc") apart.
  return Fnv((Fnv(kOffset, scope) ^ 0xff) * kPrime, name);
}

// Equal bytes, compared in place: names are a few bytes long, where a call
// to memcmp costs more than the comparison.
inline bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

inline bool Matches(SymbolIndex::KeyKind kind, const Symbol& s, std::string_view scope, std::string_view name) {
  if (kind == SymbolIndex::KeyKind::FullName) return Same(s.full, name);
  return Same(s.name, name) && Same(s.scope, scope);
}

}  // namespace

// The slot a hash starts probing at: the top bits of the hash times a
// constant, which spreads names that differ only in their last characters.
size_t SymbolIndex::Home(uint64_t h) const { return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_); }

Symbol* SymbolIndex::Find(std::string_view scope, std::string_view name) const {
  if (count_ == 0) return nullptr;
  const uint64_t h = HashOf(kind_, scope, name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(h);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.sym == nullptr) return nullptr;
    if (slot.hash == h && Matches(kind_, *slot.sym, scope, name)) return slot.sym;
  }
}

void SymbolIndex::Insert(Symbol* s) {
  if (2 * (count_ + 1) > slots_.size()) Grow();
  Place(Slot{kind_ == KeyKind::FullName ? HashOf(kind_, {}, s->full) : HashOf(kind_, s->scope, s->name), s});
  ++count_;
}

void SymbolIndex::Place(const Slot& slot) {
  const size_t mask = slots_.size() - 1;
  size_t i = Home(slot.hash);
  while (slots_[i].sym != nullptr) i = (i + 1) & mask;
  slots_[i] = slot;
}

void SymbolIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
  shift_ = 64 - std::countr_zero(slots_.size());
  for (const Slot& slot : old) {
    if (slot.sym != nullptr) Place(slot);
  }
}

}  // namespace tvx
