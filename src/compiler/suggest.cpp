#include "compiler/suggest.h"

#include <algorithm>

#include "util/strings.h"

namespace tvx {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

size_t AllowedDistance(size_t len) {
  if (len <= 1) return 0;
  if (len <= 5) return 1;
  if (len <= 9) return 2;
  return 3;
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  const size_t n = a.size(), m = b.size();
  // Three rows of the table: i-2, i-1 and i.
  std::vector<size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
  for (size_t j = 0; j <= m; ++j) prev[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= m; ++j) {
      size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1])) {
        cur[j] = std::min(cur[j], prev2[j - 2] + 1);
      }
    }
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return prev[m];
}

std::string NearestName(std::string_view word, const std::vector<std::string>& candidates) {
  const size_t limit = AllowedDistance(word.size());
  const std::string* best = nullptr;
  size_t bestDist = limit + 1;
  for (const auto& c : candidates) {
    if (c == word) continue;
    // Names differing only in case are a likely slip too.
    size_t d = EqualFold(c, word) ? 0 : EditDistance(word, c);
    if (d < bestDist && d < c.size()) {
      best = &c;
      bestDist = d;
    }
  }
  return best ? *best : std::string();
}

}  // namespace tvx
