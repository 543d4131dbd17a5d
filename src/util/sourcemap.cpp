#include "util/sourcemap.h"

#include <charconv>

#include "util/format.h"

namespace tvx {
namespace {

bool ParseHex16(std::string_view s, uint16_t* out) {
  if (s.size() < 2 || s[0] != '$') return false;
  s.remove_prefix(1);
  unsigned v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || end != s.data() + s.size() || v > 0xffff) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

std::string FormatSourceMap(const std::vector<SourceMapEntry>& entries) {
  std::string text = "; tevix source map: FIRST-LAST<tab>FILE:LINE<tab>TEXT\n";
  for (const auto& e : entries) {
    text += Sprintf("$%04x-$%04x\t%s:%d\t%s\n", e.first, e.last, e.file, e.line, e.text);
  }
  return text;
}

Result<std::vector<SourceMapEntry>> ParseSourceMap(std::string_view text) {
  std::vector<SourceMapEntry> entries;
  int lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;

    auto bad = [&] { return Errorf("line %d: want $FIRST-$LAST<tab>FILE:LINE<tab>TEXT, got %q", lineNo, line); };
    size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return bad();
    size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return bad();
    std::string_view range = line.substr(0, tab1);
    std::string_view place = line.substr(tab1 + 1, tab2 - tab1 - 1);
    SourceMapEntry e;
    size_t dash = range.find('-');
    if (dash == std::string_view::npos || !ParseHex16(range.substr(0, dash), &e.first) ||
        !ParseHex16(range.substr(dash + 1), &e.last) || e.last < e.first) {
      return bad();
    }
    // The file name may hold colons; the line number follows the last one.
    size_t colon = place.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return bad();
    std::string_view num = place.substr(colon + 1);
    auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), e.line);
    if (num.empty() || ec != std::errc() || end != num.data() + num.size() || e.line < 1) return bad();
    e.file = std::string(place.substr(0, colon));
    e.text = std::string(line.substr(tab2 + 1));
    entries.push_back(std::move(e));
  }
  return entries;
}

const SourceMapEntry* FindInSourceMap(const std::vector<SourceMapEntry>& entries, uint16_t addr) {
  for (const auto& e : entries) {
    if (addr >= e.first && addr <= e.last) return &e;
  }
  return nullptr;
}

}  // namespace tvx
