#include "compiler/symbol_index.h"

#include "compiler/symboltable.h"

namespace tvx {
namespace {

// FNV-1a: names are short, and this is several times cheaper over a few
// bytes than a general string hash.
constexpr uint64_t kOffset = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

inline uint64_t fnv(uint64_t h, std::string_view s) {
  for (unsigned char c : s) h = (h ^ c) * kPrime;
  return h;
}

inline uint64_t hashOf(SymbolIndex::KeyKind kind, std::string_view scope, std::string_view name) {
  if (kind == SymbolIndex::KeyKind::FullName) return fnv(kOffset, name);
  // The separator keeps ("ab", "c") and ("a", "bc") apart.
  return fnv((fnv(kOffset, scope) ^ 0xff) * kPrime, name);
}

// Equal bytes, compared in place: names are a few bytes long, where a call
// to memcmp costs more than the comparison.
inline bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

inline bool matches(SymbolIndex::KeyKind kind, const Symbol& s, std::string_view scope, std::string_view name) {
  if (kind == SymbolIndex::KeyKind::FullName) return same(s.Full, name);
  return same(s.Name, name) && same(s.Scope, scope);
}

}  // namespace

// The slot a hash starts probing at: the top bits of the hash times a
// constant, which spreads names that differ only in their last characters.
size_t SymbolIndex::home(uint64_t h) const { return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> shift_); }

Symbol* SymbolIndex::Find(std::string_view scope, std::string_view name) const {
  if (count_ == 0) return nullptr;
  const uint64_t h = hashOf(kind_, scope, name);
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(h);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.sym == nullptr) return nullptr;
    if (slot.hash == h && matches(kind_, *slot.sym, scope, name)) return slot.sym;
  }
}

void SymbolIndex::Insert(Symbol* s) {
  if (2 * (count_ + 1) > slots_.size()) grow();
  place(Slot{kind_ == KeyKind::FullName ? hashOf(kind_, {}, s->Full) : hashOf(kind_, s->Scope, s->Name), s});
  ++count_;
}

void SymbolIndex::place(const Slot& slot) {
  const size_t mask = slots_.size() - 1;
  size_t i = home(slot.hash);
  while (slots_[i].sym != nullptr) i = (i + 1) & mask;
  slots_[i] = slot;
}

void SymbolIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
  shift_ = 64 - std::countr_zero(slots_.size());
  for (const Slot& slot : old) {
    if (slot.sym != nullptr) place(slot);
  }
}

}  // namespace tvx
