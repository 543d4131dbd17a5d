// Source readers: resolve an include name as written to a file, read it once
// and hand out its lines together with the resolved name.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.h"

namespace tvx {

struct FileLines {
  std::vector<std::string> lines;
  std::string resolvedName;  // becomes Line::Filename; its directory resolves quoted includes
};

class FileReader {
 public:
  virtual ~FileReader() = default;
  // spec is the text written after #INCLUDE (or the main file's path); dir is
  // the directory of the including file, empty for the main file.
  virtual Result<FileLines> ReadLines(const std::string& spec, const std::string& dir) = 0;
};

// content split at every line feed; a carriage return before it stays, and
// content ending with a line feed gives a last, empty line.
std::vector<std::string> SplitLines(std::string_view content);

// True for "<...>": first character "<" and last ">".
bool IsAngleBracketSpec(std::string_view spec);
// The text between the brackets with surrounding white space removed.
std::string AngleBracketName(std::string_view spec);

// Reads files from disk; angle-bracket includes come from libPath.
class DiskFileReader : public FileReader {
 public:
  explicit DiskFileReader(std::string libPath = "") : libPath_(std::move(libPath)) {}

  Result<FileLines> ReadLines(const std::string& spec, const std::string& dir) override;

  // The file an include name refers to, checked for existence.
  Result<std::string> resolvePath(const std::string& spec, const std::string& dir) const;

  const std::string& LibPath() const { return libPath_; }

 private:
  std::unordered_map<std::string, std::vector<std::string>> cache_;  // by absolute path
  std::string libPath_;
};

// Reads a whole file; errors carry the system's reason ("open x: no such
// file or directory").
Result<std::string> ReadFileContent(const std::string& path);

// The reader for one compilation: a DiskFileReader on TVXLIBPATH when that
// is set and not empty, else a HybridFileReader serving the embedded library.
// Prints which library source is used on out.
std::unique_ptr<FileReader> NewDefaultFileReader(std::ostream& out);
std::unique_ptr<FileReader> NewDefaultFileReader();  // prints on std::cout

}  // namespace tvx
