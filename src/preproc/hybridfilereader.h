// A reader that serves angle-bracket includes from the embedded library
// (when no library directory is configured) and everything else from disk.
#pragma once

#include <memory>
#include <string>
#include <map>
#include <vector>

#include "preproc/filereader.h"

namespace tvx {

class HybridFileReader : public FileReader {
 public:
  // libPath is the library directory (TVXLIBPATH); when it is not empty the
  // embedded library is never consulted.
  explicit HybridFileReader(std::string libPath);

  Result<SourceFilePtr> ReadFile(const std::string& spec, const std::string& dir) override;

  // Serves "<name>" from the embedded file lib/name; the resolved name is
  // "<embedded>/name".
  Result<SourceFilePtr> ReadEmbeddedLibrary(const std::string& spec);

  bool UsedEmbedded() const { return usedEmbedded_; }

 private:
  DiskFileReader diskReader_;
  std::string libPath_;
  bool usedEmbedded_ = false;
  std::map<std::string, SourceFilePtr, std::less<>> embeddedCache_;  // by embedded path
};

// A HybridFileReader whose library directory is TVXLIBPATH (empty if unset).
std::unique_ptr<HybridFileReader> NewHybridFileReader();

// "lib/" + the bracketed name; a name without brackets is the error
// "not an angle-bracket include: %s".
Result<std::string> EmbeddedLibPath(const std::string& spec);

// The directory that embedded files report for their quoted includes.
inline constexpr const char* kEmbeddedDir = "<embedded>";

}  // namespace tvx
