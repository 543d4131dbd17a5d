#include "preproc/embeddedlib.h"

#include "preproc/embedded_data.h"
#include "preproc/filereader.h"

namespace tvx {

const std::map<std::string, std::string_view, std::less<>>& EmbeddedFiles() {
  static const auto* files = [] {
    auto* m = new std::map<std::string, std::string_view, std::less<>>();
    for (std::size_t i = 0; i < embedded_data::kCount; ++i) {
      const auto& e = embedded_data::kEntries[i];
      m->emplace(e.path, std::string_view(reinterpret_cast<const char*>(e.data), e.size));
    }
    return m;
  }();
  return *files;
}

std::optional<std::string_view> EmbeddedFileContent(std::string_view path) {
  const auto& files = EmbeddedFiles();
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

Result<std::vector<std::string>> ReadEmbeddedFile(std::string_view path) {
  std::optional<std::string_view> content = EmbeddedFileContent(path);
  if (!content) return Errorf("open %s: file does not exist", path);
  return SplitLines(*content);
}

}  // namespace tvx
