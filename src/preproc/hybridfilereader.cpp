#include "preproc/hybridfilereader.h"

#include <cstdlib>

#include "preproc/embeddedlib.h"

namespace tvx {

HybridFileReader::HybridFileReader(std::string libPath) : diskReader_(libPath), libPath_(std::move(libPath)) {}

std::unique_ptr<HybridFileReader> NewHybridFileReader() {
  const char* lib = std::getenv("TVXLIBPATH");
  return std::make_unique<HybridFileReader>(lib != nullptr ? lib : "");
}

Result<std::string> embeddedLibPath(const std::string& spec) {
  if (!IsAngleBracketSpec(spec)) return Errorf("not an angle-bracket include: %s", spec);
  return "lib/" + AngleBracketName(spec);
}

Result<FileLines> HybridFileReader::ReadLines(const std::string& spec, const std::string& dir) {
  if (IsAngleBracketSpec(spec) && libPath_.empty()) {
    usedEmbedded_ = true;
    return readEmbeddedLibrary(spec);
  }
  return diskReader_.ReadLines(spec, dir);
}

Result<FileLines> HybridFileReader::readEmbeddedLibrary(const std::string& spec) {
  Result<std::string> path = embeddedLibPath(spec);
  if (!path.ok()) return path.error();
  std::string resolved = std::string(kEmbeddedDir) + "/" + path->substr(4);
  auto it = embeddedCache_.find(*path);
  if (it != embeddedCache_.end()) return FileLines{it->second, resolved};
  Result<std::vector<std::string>> lines = readEmbeddedFile(*path);
  if (!lines.ok()) return Errorf("embedded library include not found: %s", spec);
  auto& cached = embeddedCache_[*path] = std::move(*lines);
  return FileLines{cached, resolved};
}

}  // namespace tvx
