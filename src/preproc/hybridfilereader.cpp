#include "preproc/hybridfilereader.h"

#include <cstdlib>

#include "preproc/embeddedlib.h"

namespace tvx {

HybridFileReader::HybridFileReader(std::string libPath) : diskReader_(libPath), libPath_(std::move(libPath)) {}

std::unique_ptr<HybridFileReader> NewHybridFileReader() {
  const char* lib = std::getenv("TVXLIBPATH");
  return std::make_unique<HybridFileReader>(lib != nullptr ? lib : "");
}

Result<std::string> EmbeddedLibPath(const std::string& spec) {
  if (!IsAngleBracketSpec(spec)) return Errorf("not an angle-bracket include: %s", spec);
  return "lib/" + AngleBracketName(spec);
}

Result<SourceFilePtr> HybridFileReader::ReadFile(const std::string& spec, const std::string& dir) {
  if (IsAngleBracketSpec(spec) && libPath_.empty()) {
    usedEmbedded_ = true;
    return ReadEmbeddedLibrary(spec);
  }
  return diskReader_.ReadFile(spec, dir);
}

Result<SourceFilePtr> HybridFileReader::ReadEmbeddedLibrary(const std::string& spec) {
  Result<std::string> path = EmbeddedLibPath(spec);
  if (!path.ok()) return path.error();
  auto it = embeddedCache_.find(*path);
  if (it != embeddedCache_.end()) return it->second;
  std::optional<std::string_view> content = EmbeddedFileContent(*path);
  if (!content) return Errorf("embedded library include not found: %s", spec);
  SourceFilePtr file = NewSourceFile(std::string(kEmbeddedDir) + "/" + path->substr(4), std::string(*content));
  embeddedCache_.emplace(std::move(*path), file);
  return file;
}

}  // namespace tvx
