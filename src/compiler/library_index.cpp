#include "compiler/library_index.h"

#include "preproc/embeddedlib.h"
#include "util/strings.h"

namespace tvx {

namespace {

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::map<std::string, std::string, std::less<>> BuildLibraryIndex(
    const std::map<std::string, std::string_view, std::less<>>& files) {
  std::map<std::string, std::string, std::less<>> index;
  for (const auto& [path, text] : files) {
    if (!EndsWith(path, ".tvx")) continue;
    const std::string_view shown = StartsWith(path, "lib/") ? std::string_view(path).substr(4) : path;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = TrimSpace(text.substr(pos, end - pos));
      pos = end + 1;
      if (line.size() < 5 || !EqualFold(line.substr(0, 4), "FUNC") || (line[4] != ' ' && line[4] != '\t')) continue;
      line = TrimSpace(line.substr(5));
      size_t n = 0;
      while (n < line.size() && NameChar(line[n])) ++n;
      if (n > 0) index.emplace(std::string(line.substr(0, n)), std::string(shown));
    }
  }
  return index;
}

std::string LibraryFileDefining(std::string_view name) {
  static const auto kIndex = BuildLibraryIndex(EmbeddedFiles());
  auto it = kIndex.find(name);
  return it == kIndex.end() ? std::string() : it->second;
}

}  // namespace tvx
