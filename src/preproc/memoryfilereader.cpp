#include "preproc/memoryfilereader.h"

namespace tvx {

Result<SourceFilePtr> MemoryFileReader::ReadFile(const std::string& spec, const std::string& dir) {
  if (IsAngleBracketSpec(spec)) return library_.ReadEmbeddedLibrary(spec);
  // Quotes around the name are dropped, as the disk reader does.
  size_t b = spec.find_first_not_of("\"'");
  size_t e = spec.find_last_not_of("\"'");
  std::string name = b == std::string::npos ? "" : spec.substr(b, e - b + 1);
  if (auto done = read_.find(name); done != read_.end()) return done->second;
  auto it = files_.find(name);
  if (it == files_.end()) return Errorf("open %s: file does not exist", name);
  return read_[name] = NewSourceFile(name, it->second);
}

}  // namespace tvx
