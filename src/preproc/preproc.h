// The preprocessing pass: one source file and everything it includes become
// a flat list of typed lines, with comments cut, directives evaluated,
// defines substituted and ASM/SCRIPT blocks marked.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "preproc/filereader.h"
#include "preproc/line.h"
#include "preproc/pragma.h"
#include "util/out.h"
#include "util/result.h"

namespace tvx {

struct PreprocResult {
  std::vector<Line> lines;
  Pragma pragma;
};

// Open files allowed on the include stack at once, the main file included.
inline constexpr int kMaxIncludeDepth = 64;
// Longest source line, in bytes, as read from its file.
inline constexpr size_t kMaxLineLength = size_t{1} << 20;
// Lines read in one pass, every include counted each time it is read (files
// that include each other repeatedly could otherwise multiply without end).
inline constexpr size_t kMaxSourceLines = 1000000;
// Names defined at once.
inline constexpr size_t kMaxDefines = 100000;
// Longest text after define substitution (a line, a define's value, a
// pragma's value or a #PRINT message), in bytes.
inline constexpr size_t kMaxExpandedLength = size_t{1} << 20;
// Memory of all pragma sets together (each #PRAGMA adds a copy of the set in
// force with one name changed).
inline constexpr size_t kMaxPragmaBytes = size_t{64} << 20;

// The message of the error that #HALT produces (ErrorKind::Halt).
inline constexpr const char* kHaltMessage = "preprocessor HALT";

// Preprocesses the file at path. Without a reader it makes the default one
// (NewDefaultFileReader, which prints the library source). #PRINT output and
// that note go to standard output. #HALT gives an Error of kind ErrorKind::Halt.
Result<PreprocResult> PreProcess(const std::string& path, FileReader* reader = nullptr);
// The same with #PRINT output (and the library note) on out.
Result<PreprocResult> PreProcess(const std::string& path, FileReader* reader, Out& out);

// The pass with its partial result kept: on #HALT, result holds the lines
// read before it; on any other error, result is empty.
struct PreprocOutcome {
  PreprocResult result;
  Status status;
};
PreprocOutcome RunPreProcess(const std::string& path, FileReader* reader, Out& out);

}  // namespace tvx
