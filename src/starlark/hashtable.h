// The insertion-ordered hash table behind dict and set.
//
// Entries live in a vector in insertion order; a removed entry leaves a hole
// (an unbound key) until the vector is compacted. Small tables are searched
// linearly; larger ones also keep an open-addressing index of entry
// positions. Lookups hash the key, which fails for unhashable values.
// Callers check frozen state and active iterations before changing a table.
#pragma once

#include "starlark/value.h"

#include <cstdint>
#include <vector>

namespace starlark {

class HashTable {
 public:
  HashTable() = default;
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;
  ~HashTable();

  struct Entry {
    Value key;  // unbound for a removed entry
    Value value;
    uint64_t hash = 0;
  };

  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  // The value stored for `key`, or nullptr.
  Value* Find(const Value& key);
  bool Contains(const Value& key) { return Find(key) != nullptr; }
  // Sets key to value; true if the key was new.
  bool Insert(const Value& key, const Value& value);
  // Adds a key known to be hashable and absent with its precomputed hash.
  void InsertNew(const Value& key, const Value& value, uint64_t hash);
  // Removes key; true (and the old value in *old) if it was present.
  bool Erase(const Value& key, Value* old = nullptr);
  void Clear();
  void Reserve(size_t n);

  // Entries in insertion order, including holes (check key.IsUnbound()).
  const std::vector<Entry>& Entries() const { return entries_; }
  std::vector<Entry>& Entries() { return entries_; }
  // Position of the first live entry (entries().size() if none).
  size_t FirstLive() const;

  uint32_t itercount = 0;  // active iterations

 private:
  static constexpr size_t kLinearMax = 8;
  int64_t FindIndex(const Value& key, uint64_t h) const;
  void Rebuild(size_t minEntries);
  void Compact();
  void IndexAdd(uint64_t h, int32_t pos);
  void Sync();  // memory accounting

  std::vector<Entry> entries_;
  std::vector<int32_t> index_;  // -1 empty, -2 removed; empty while small
  size_t live_ = 0;
  int64_t accounted_ = 0;
};

}  // namespace starlark
