// Writing the output file in one piece.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/interrupt.h"
#include "util/result.h"

namespace tvx {

// WriteOutput writes the lines joined with "\n", plus one final "\n", to path.
// The text goes to a temporary file beside path that is then renamed over it,
// so path is either left as it was or holds the whole new text. A new file
// gets permission bits 0644 (less the umask); a replaced file keeps its bits.
Status WriteOutput(const std::string& path, const std::vector<std::string>& lines);
// The same for a finished text, written as it is.
Status WriteOutputText(const std::string& path, std::string_view text);

// A new, empty file with a unique name beside path (hidden, marked
// ".tmp-"), or in $TMPDIR (else /tmp) when path is empty. Beside path it gets
// the permission bits path has, or those of a new file. It is removed when
// the holder goes or the process is interrupted, unless moved into place.
class TempFile {
 public:
  explicit TempFile(const std::string& path);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Name() const { return name_; }
  // Whether the file could be made.
  const Status& GetStatus() const { return error_; }
  // Moves the file to path; it is no longer removed.
  Status MoveTo(const std::string& path);

 private:
  std::string name_;
  Status error_;
  std::optional<RemoveOnInterrupt> guard_;
};

// SameFile tells whether both paths exist and name the same file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tvx
