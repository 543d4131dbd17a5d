// The #DEFINE names of one preprocessing pass and their textual substitution.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "preproc/radix_tree.h"

namespace tvx {

class DefineList {
 public:
  // Stores value (after ExpandDollarEscapes) under name, replacing any
  // earlier value.
  void Add(std::string_view name, std::string_view value);

  // True when exactly this name is defined.
  bool Defined(std::string_view name) const;

  // Removes name; tells whether it was defined.
  bool Delete(std::string_view name);

  // The stored value of name, or nullptr.
  const std::string* Value(std::string_view name) const;

  struct PrefixMatch {
    bool found = false;
    std::string_view name;   // the longest defined name that begins the text
    std::string_view value;  // its value
  };
  // The longest defined name that is a prefix of text.
  PrefixMatch LongestPrefixString(std::string_view text) const;

  // text with every define replaced in one left-to-right pass: at each
  // position the longest name wins, its value is appended unscanned and
  // matching resumes behind the name; unmatched UTF-8 sequences are copied
  // whole.
  std::string ReplaceDefines(std::string_view text) const;
  // The same, appending to *out. Stops and returns false, *out partly
  // filled, when *out would grow past maxLen bytes.
  bool ReplaceDefinesInto(std::string_view text, std::string* out, size_t maxLen = SIZE_MAX) const;

  size_t Size() const { return tree_.Size(); }

 private:
  // Recomputes the scan's stop for byte b from the tree.
  void UpdateStop(unsigned char b);

  RadixTree tree_;
  // The bytes a scan must stop at: those a name starts with, and every
  // byte of a multi-byte UTF-8 sequence (copied whole). Any other byte is
  // passed over with one table lookup.
  std::array<bool, 256> stop_ = [] {
    std::array<bool, 256> a{};
    for (size_t b = 0x80; b < 256; ++b) a[b] = true;
    return a;
  }();
};

// "$$" -> "$", "$" + two hex digits -> that byte, any other "$" kept.
std::string ExpandDollarEscapes(std::string_view text);

// Value of two hex digits; characters that are no hex digit count as 0.
unsigned char HexToByte(char hi, char lo);

// Length of the UTF-8 sequence starting at text[0], or 1 where no valid
// sequence starts (text must not be empty).
size_t Utf8SequenceLength(std::string_view text);

}  // namespace tvx
