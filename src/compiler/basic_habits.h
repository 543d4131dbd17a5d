// What a programmer coming from other BASICs or from C is likely to write,
// and what this language writes instead: hints for lines that no statement
// takes, and the statement words to measure misspellings against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// The statement words of the language, upper case.
const std::vector<std::string>& StatementKeywords();

// A hint for a line (its blank-separated words) written the way another
// BASIC or C spells it, or "" when the line is no such habit.
std::string HabitHint(const std::vector<std::string_view>& words);

// A hint for the short form "d = a OP b" with an operator the language has
// no statement for ("*", "/", "%"), naming the library routine and the
// shift or mask that do it; "" for any other line.
std::string OperatorHint(const std::vector<std::string_view>& words);

}  // namespace tvx
