// A reader over files held in memory: quoted includes name a file by its
// exact name, angle-bracket includes come from the embedded library. Used
// where sources do not live on disk (fuzzing, tests of include handling).
#pragma once

#include <map>
#include <string>

#include "preproc/filereader.h"
#include "preproc/hybridfilereader.h"

namespace tvx {

class MemoryFileReader : public FileReader {
 public:
  explicit MemoryFileReader(std::map<std::string, std::string> files)
      : files_(std::move(files)), library_("") {}

  // A missing file is "open %s: file does not exist".
  Result<SourceFilePtr> ReadFile(const std::string& spec, const std::string& dir) override;

 private:
  std::map<std::string, std::string> files_;
  std::map<std::string, SourceFilePtr> read_;  // each file split once
  HybridFileReader library_;
};

}  // namespace tvx
