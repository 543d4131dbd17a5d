#include "starlark/hashtable.h"

#include "starlark/ops.h"

namespace starlark {
namespace {

inline bool KeysEqual(const Value& a, const Value& b) {
  if (a.SameAs(b)) return true;
  if (a.GetKind() == Kind::String && b.GetKind() == Kind::String) {
    auto* x = a.As<StrObj>();
    auto* y = b.As<StrObj>();
    return x->len == y->len && std::memcmp(x->data(), y->data(), x->len) == 0;
  }
  if (a.GetKind() == Kind::Int && b.GetKind() == Kind::Int) return a.IntValue() == b.IntValue();
  return Equal(a, b);
}

}  // namespace

HashTable::~HashTable() { liveValueBytes -= accounted_; }

void HashTable::Sync() {
  auto now = static_cast<int64_t>(entries_.capacity() * sizeof(Entry) + index_.capacity() * sizeof(int32_t));
  liveValueBytes += now - accounted_;
  accounted_ = now;
}

int64_t HashTable::FindIndex(const Value& key, uint64_t h) const {
  if (index_.empty()) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.hash == h && !e.key.IsUnbound() && KeysEqual(e.key, key)) return static_cast<int64_t>(i);
    }
    return -1;
  }
  size_t mask = index_.size() - 1;
  for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
    int32_t ix = index_[slot];
    if (ix == -1) return -1;
    if (ix >= 0) {
      const Entry& e = entries_[static_cast<size_t>(ix)];
      if (e.hash == h && KeysEqual(e.key, key)) return ix;
    }
  }
}

Value* HashTable::Find(const Value& key) {
  uint64_t h = HashValue(key);
  if (live_ == 0) return nullptr;
  int64_t i = FindIndex(key, h);
  return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].value;
}

bool HashTable::Insert(const Value& key, const Value& value) {
  uint64_t h = HashValue(key);
  if (live_ > 0) {
    int64_t i = FindIndex(key, h);
    if (i >= 0) {
      entries_[static_cast<size_t>(i)].value = value;
      return false;
    }
  }
  InsertNew(key, value, h);
  return true;
}

void HashTable::InsertNew(const Value& key, const Value& value, uint64_t h) {
  CheckElements(live_ + 1);
  if (entries_.size() >= kLinearMax && entries_.size() - live_ > live_) Compact();
  size_t pos = entries_.size();
  entries_.push_back(Entry{key, value, h});
  ++live_;
  if (!index_.empty()) {
    if ((entries_.size()) * 2 > index_.size()) {
      Rebuild(entries_.size());
    } else {
      IndexAdd(h, static_cast<int32_t>(pos));
    }
  } else if (entries_.size() > kLinearMax) {
    Rebuild(entries_.size());
  }
  Sync();
}

void HashTable::IndexAdd(uint64_t h, int32_t pos) {
  size_t mask = index_.size() - 1;
  size_t slot = h & mask;
  while (index_[slot] >= 0) slot = (slot + 1) & mask;
  index_[slot] = pos;
}

void HashTable::Rebuild(size_t minEntries) {
  if (minEntries <= kLinearMax) {
    index_.clear();
    return;
  }
  size_t cap = 16;
  while (cap < minEntries * 2 + 2) cap *= 2;
  index_.assign(cap, -1);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].key.IsUnbound()) IndexAdd(entries_[i].hash, static_cast<int32_t>(i));
  }
}

void HashTable::Compact() {
  size_t out = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key.IsUnbound()) continue;
    if (out != i) entries_[out] = std::move(entries_[i]);
    ++out;
  }
  entries_.resize(out);
  Rebuild(out);
}

bool HashTable::Erase(const Value& key, Value* old) {
  uint64_t h = HashValue(key);
  if (live_ == 0) return false;
  int64_t i = FindIndex(key, h);
  if (i < 0) return false;
  Entry& e = entries_[static_cast<size_t>(i)];
  if (old != nullptr) *old = std::move(e.value);
  e.key = Value::Unbound();
  e.value = Value();
  --live_;
  if (!index_.empty()) {
    size_t mask = index_.size() - 1;
    for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
      if (index_[slot] == i) {
        index_[slot] = -2;
        break;
      }
    }
  }
  if (live_ == 0) {
    entries_.clear();
    index_.clear();
  } else if (entries_.size() > kLinearMax && entries_.size() - live_ > live_) {
    Compact();
  }
  Sync();
  return true;
}

void HashTable::Clear() {
  // Move the entries out first: freeing them may run arbitrary destructors.
  std::vector<Entry> old;
  old.swap(entries_);
  std::vector<int32_t>().swap(index_);
  live_ = 0;
  Sync();
}

void HashTable::Reserve(size_t n) {
  entries_.reserve(n);
  Sync();
}

size_t HashTable::FirstLive() const {
  size_t i = 0;
  while (i < entries_.size() && entries_[i].key.IsUnbound()) ++i;
  return i;
}

}  // namespace starlark
