// Nearest-name suggestions for messages: the edit distance between two
// words and the closest of a list of candidates, and the caret line that
// points at a column of a source line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// The number of single-letter insertions, deletions, substitutions and
// swaps of two neighbouring letters that turn a into b, ignoring case.
size_t EditDistance(std::string_view a, std::string_view b);

// The candidate nearest to word, or "" when none is near enough to be a
// likely misspelling (the allowed distance grows with the word's length; a
// candidate equal to word is never offered). Ties go to the candidate that
// comes first.
std::string NearestName(std::string_view word, const std::vector<std::string>& candidates);


}  // namespace tvx
