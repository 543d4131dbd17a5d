// A source reader for the language server: files open in the editor are
// served from their current text, everything else as a compile reads it
// (disk, TVXLIBPATH or the embedded library).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "preproc/filereader.h"
#include "preproc/hybridfilereader.h"

namespace tvx::lsp {

class OverlayReader : public FileReader {
 public:
  // open: absolute path -> the text the editor holds. The map must outlive
  // the reader.
  OverlayReader(const std::map<std::string, std::string>& open, std::string libPath);

  Result<SourceFilePtr> ReadFile(const std::string& spec, const std::string& dir) override;

 private:
  const std::map<std::string, std::string>& open_;
  std::string libPath_;
  HybridFileReader inner_;
  std::map<std::string, SourceFilePtr> served_;  // open files, each split once per reader
};

// The absolute path an include line names from dir, as the disk
// reader resolves it (angle brackets: in libPath; empty libPath: the
// embedded library's "<embedded>/name").
std::string ResolveIncludePath(const std::string& spec, const std::string& dir, const std::string& libPath);

}  // namespace tvx::lsp
