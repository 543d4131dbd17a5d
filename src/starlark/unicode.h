// UTF-8 decoding and encoding, and the Unicode character classes and case
// mappings the string methods need (simple one-to-one mappings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace starlark {

constexpr uint32_t kReplacementChar = 0xFFFD;
constexpr uint32_t kMaxRune = 0x10FFFF;

// Decodes the rune at s[i]. Invalid or truncated sequences decode as
// U+FFFD with width 1.
size_t DecodeRune(std::string_view s, size_t i, uint32_t* cp);
void AppendRune(std::string& out, uint32_t cp);
size_t CountRunes(std::string_view s);

bool IsLetter(uint32_t c);
bool IsDigit(uint32_t c);  // decimal digits (Nd)
bool IsSpace(uint32_t c);
bool IsUpper(uint32_t c);
bool IsLower(uint32_t c);
bool IsTitle(uint32_t c);
bool IsPrint(uint32_t c);  // letters, marks, numbers, punctuation, symbols, ASCII space
uint32_t ToUpper(uint32_t c);
uint32_t ToLower(uint32_t c);
uint32_t ToTitle(uint32_t c);

}  // namespace starlark
