// An ordered string map with longest-prefix lookup: a radix tree whose edges
// carry byte strings. Lookups walk the text once, so their cost follows the
// length of the key or match, not the number of stored keys.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

class RadixTree {
 public:
  RadixTree();
  ~RadixTree();
  RadixTree(RadixTree&&) noexcept;
  RadixTree& operator=(RadixTree&&) noexcept;
  RadixTree(const RadixTree&) = delete;
  RadixTree& operator=(const RadixTree&) = delete;

  // Inserts key or replaces its value. Returns true when the key was new.
  bool Insert(std::string_view key, std::string value);

  // Removes key. Returns whether it was present.
  bool Delete(std::string_view key);

  // The value stored under exactly key, or nullptr.
  const std::string* Get(std::string_view key) const;

  // The longest stored key that is a prefix of text: sets *keyLen and *value
  // and returns true, or returns false when no key is a prefix.
  bool LongestPrefix(std::string_view text, size_t* keyLen, const std::string** value) const;

  // Calls fn for every key and value in ascending byte order of the keys.
  void Walk(const std::function<void(std::string_view key, const std::string& value)>& fn) const;

  size_t Size() const { return size_; }

  // False when no non-empty key starts with byte b: a quick test that lets a
  // scan skip most positions without a lookup.
  bool MayStartWith(unsigned char b) const { return startBytes_[b]; }

 private:
  struct Node;
  std::unique_ptr<Node> root_;
  size_t size_ = 0;
  std::array<bool, 256> startBytes_{};  // first bytes of the root's children
};

}  // namespace tvx
