#include "lsp/overlay_reader.h"

#include "preproc/pathutil.h"

namespace tvx::lsp {

OverlayReader::OverlayReader(const std::map<std::string, std::string>& open, std::string libPath)
    : open_(open), libPath_(libPath), inner_(std::move(libPath)) {}

std::string ResolveIncludePath(const std::string& spec, const std::string& dir, const std::string& libPath) {
  std::string path;
  if (IsAngleBracketSpec(spec)) {
    if (libPath.empty()) return std::string(kEmbeddedDir) + "/" + AngleBracketName(spec);
    path = JoinPath(libPath, AngleBracketName(spec));
  } else {
    size_t b = spec.find_first_not_of("\"'");
    size_t e = spec.find_last_not_of("\"'");
    path = JoinPath(dir, b == std::string::npos ? std::string() : spec.substr(b, e - b + 1));
  }
  Result<std::string> abs = AbsolutePath(path);
  return abs.ok() ? *abs : path;
}

Result<SourceFilePtr> OverlayReader::ReadFile(const std::string& spec, const std::string& dir) {
  if (!spec.empty()) {
    std::string path = ResolveIncludePath(spec, dir, libPath_);
    if (auto it = open_.find(path); it != open_.end()) {
      auto& file = served_[path];
      if (!file) file = NewSourceFile(path, it->second);
      return file;
    }
  }
  return inner_.ReadFile(spec, dir);
}

}  // namespace tvx::lsp
