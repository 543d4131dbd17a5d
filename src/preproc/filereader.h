// Source readers: resolve an include name as written to a file, read it once
// and hand out its lines together with the resolved name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <map>
#include <vector>

#include "util/out.h"
#include "util/result.h"

namespace tvx {

// One file as read. The reader's cache, the preprocessing pass and every
// Line taken from the file share it, so its text is read and split once.
struct SourceFile {
  std::string name;     // the resolved name: Line::Filename; its directory resolves quoted includes
  std::string content;  // the file's bytes
  std::vector<std::string_view> lines;  // content split as SplitLines does, views into content
};
using SourceFilePtr = std::shared_ptr<const SourceFile>;

SourceFilePtr NewSourceFile(std::string name, std::string content);

struct FileLines {
  std::vector<std::string> lines;
  std::string resolvedName;  // becomes Line::Filename; its directory resolves quoted includes
};

class FileReader {
 public:
  virtual ~FileReader() = default;
  // spec is the text written after #INCLUDE (or the main file's path); dir is
  // the directory of the including file, empty for the main file.
  virtual Result<SourceFilePtr> ReadFile(const std::string& spec, const std::string& dir) = 0;
  // The same file's lines as separate strings, with its resolved name.
  Result<FileLines> ReadLines(const std::string& spec, const std::string& dir);
};

// content split at every line feed; a carriage return before it stays, and
// content ending with a line feed gives a last, empty line.
std::vector<std::string> SplitLines(std::string_view content);
// The same lines as views into content; with maxLines, at most that many,
// the last holding the rest of the content.
std::vector<std::string_view> SplitLineViews(std::string_view content, size_t maxLines = SIZE_MAX);

// True for "<...>": first character "<" and last ">".
bool IsAngleBracketSpec(std::string_view spec);
// The text between the brackets with surrounding white space removed.
std::string AngleBracketName(std::string_view spec);

// Reads files from disk; angle-bracket includes come from libPath.
class DiskFileReader : public FileReader {
 public:
  explicit DiskFileReader(std::string libPath = "") : libPath_(std::move(libPath)) {}

  Result<SourceFilePtr> ReadFile(const std::string& spec, const std::string& dir) override;

  // The file an include name refers to, checked for existence.
  Result<std::string> ResolvePath(const std::string& spec, const std::string& dir) const;

  const std::string& LibPath() const { return libPath_; }

 private:
  std::map<std::string, SourceFilePtr, std::less<>> cache_;  // by absolute path
  std::string libPath_;
};

// Reads a whole file; errors carry the system's reason ("open x: no such
// file or directory").
Result<std::string> ReadFileContent(const std::string& path);

// The reader for one compilation: a DiskFileReader on TVXLIBPATH when that
// is set and not empty, else a HybridFileReader serving the embedded library.
// Prints which library source is used on out.
std::unique_ptr<FileReader> NewDefaultFileReader(Out& out);
std::unique_ptr<FileReader> NewDefaultFileReader();  // prints on standard output

}  // namespace tvx
