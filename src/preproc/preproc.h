// The preprocessing pass: one source file and everything it includes become
// a flat list of typed lines, with comments cut, directives evaluated,
// defines substituted and ASM/SCRIPT blocks marked.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "preproc/filereader.h"
#include "preproc/line.h"
#include "preproc/pragma.h"
#include "util/result.h"

namespace tvx {

struct PreprocResult {
  std::vector<Line> lines;
  Pragma pragma;
};

// Open files allowed on the include stack at once, the main file included.
inline constexpr int kMaxIncludeDepth = 64;

// The message of the error that #HALT produces (ErrorKind::Halt).
inline constexpr const char* kHaltMessage = "preprocessor HALT";

// Preprocesses the file at path. Without a reader it makes the default one
// (NewDefaultFileReader, which prints the library source). #PRINT output and
// that note go to std::cout. #HALT gives an Error of kind ErrorKind::Halt.
Result<PreprocResult> PreProcess(const std::string& path, FileReader* reader = nullptr);
// The same with #PRINT output (and the library note) on out.
Result<PreprocResult> PreProcess(const std::string& path, FileReader* reader, std::ostream& out);

// The pass with its partial result kept: on #HALT, result holds the lines
// read before it; on any other error, result is empty.
struct PreprocOutcome {
  PreprocResult result;
  Status status;
};
PreprocOutcome RunPreProcess(const std::string& path, FileReader* reader, std::ostream& out);

}  // namespace tvx
