#include "starlark/unicode.h"

#include <algorithm>
#include <iterator>

namespace starlark {
namespace {

struct CharRange {
  uint32_t lo, hi;
};

struct CaseRange {
  uint32_t lo, hi;
  int32_t delta;
  uint32_t stride;
};

#include "starlark/unicode_tables.inc"

template <size_t N>
bool InRanges(const CharRange (&table)[N], uint32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](uint32_t v, const CharRange& r) { return v < r.lo; });
  if (it == std::begin(table)) return false;
  --it;
  return c <= it->hi;
}

template <size_t N>
uint32_t MapCase(const CaseRange (&table)[N], uint32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](uint32_t v, const CaseRange& r) { return v < r.lo; });
  if (it == std::begin(table)) return c;
  --it;
  if (c > it->hi || (c - it->lo) % it->stride != 0) return c;
  return static_cast<uint32_t>(static_cast<int32_t>(c) + it->delta);
}

}  // namespace

size_t DecodeRune(std::string_view s, size_t i, uint32_t* cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c0 = b(i);
  if (c0 < 0x80) {
    *cp = c0;
    return 1;
  }
  size_t n = s.size() - i;
  auto cont = [&](size_t k) { return k < n && (b(i + k) & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF && cont(1)) {
    *cp = (static_cast<uint32_t>(c0 & 0x1F) << 6) | (b(i + 1) & 0x3F);
    return 2;
  }
  if (c0 >= 0xE0 && c0 <= 0xEF && cont(1) && cont(2)) {
    uint32_t v = (static_cast<uint32_t>(c0 & 0x0F) << 12) | (static_cast<uint32_t>(b(i + 1) & 0x3F) << 6) |
                 (b(i + 2) & 0x3F);
    if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
      *cp = v;
      return 3;
    }
  }
  if (c0 >= 0xF0 && c0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    uint32_t v = (static_cast<uint32_t>(c0 & 0x07) << 18) | (static_cast<uint32_t>(b(i + 1) & 0x3F) << 12) |
                 (static_cast<uint32_t>(b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    if (v >= 0x10000 && v <= kMaxRune) {
      *cp = v;
      return 4;
    }
  }
  *cp = kReplacementChar;
  return 1;
}

void AppendRune(std::string& out, uint32_t c) {
  if (c > kMaxRune || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t CountRunes(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    uint32_t c;
    i += DecodeRune(s, i, &c);
  }
  return n;
}

bool IsLetter(uint32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return InRanges(kLetter, c);
}
bool IsDigit(uint32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return InRanges(kDigit, c);
}
bool IsSpace(uint32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return InRanges(kSpace, c);
}
bool IsUpper(uint32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return InRanges(kUpper, c);
}
bool IsLower(uint32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return InRanges(kLower, c);
}
bool IsTitle(uint32_t c) { return c >= 0x80 && InRanges(kTitle, c); }
bool IsPrint(uint32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7f;
  return InRanges(kPrint, c);
}
uint32_t ToUpper(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return MapCase(kToUpper, c);
}
uint32_t ToLower(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return MapCase(kToLower, c);
}
uint32_t ToTitle(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return MapCase(kToTitle, c);
}

}  // namespace starlark
