// Statement parameter splitting, identifiers and constant expressions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tvx {

// Maps a constant's name to its value; nullopt when there is no such constant.
using ConstLookup = std::function<std::optional<int64_t>(const std::string& name)>;

// Splits a statement into blank/tab separated parameters. Double quotes
// group (and stay part of) a parameter; an odd number of quotes fails with
// "unterminated string" (or `unterminatedMessage`).
Result<std::vector<std::string>> ParseParams(std::string_view text,
                                             std::string_view unterminatedMessage = "unterminated string");
// The same as views into text; false (with *params holding the parameters
// found) when a string is unterminated.
bool SplitParamViews(std::string_view text, std::vector<std::string_view>* params);

// A letter or underscore, then letters, digits or underscores.
bool ValidateIdentifier(std::string_view word);

// At least two characters, starting and ending with a double quote.
bool IsStringLiteral(std::string_view s);

// Evaluates a constant expression strictly from left to right with the
// operators + - * / & | ^ over decimal, $hex, %binary numbers and constants.
Result<int64_t> EvaluateExpression(std::string_view expr, const ConstLookup& lookup);

// Parses a whole signed 64-bit number in the given base, with a message in
// the style `parsing "G1": invalid syntax` / `value out of range`.
Result<int64_t> ParseInt64(std::string_view digits, int base);

}  // namespace tvx
