// Small string helpers shared by the preprocessor, compiler and statements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// Blank, tab, line feed, vertical tab, form feed or carriage return (the
// last five are the codes 9 to 13).
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline std::string_view TrimSpace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}
std::string TrimRight(std::string_view s, std::string_view chars);
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
bool EqualFold(std::string_view a, std::string_view b);
// Splits at runs of white space, dropping empty pieces.
std::vector<std::string> Fields(std::string_view s);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace tvx
