// Small string helpers shared by the preprocessor, compiler and statements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// Blank, tab, line feed, vertical tab, form feed or carriage return (the
// last five are the codes 9 to 13).
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimSpace(std::string_view s);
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
