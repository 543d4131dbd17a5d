// Writes a large generated .tvx program for the compile benchmark.
#pragma once

#include <string>

namespace tvx::bench {

struct ProgramShape {
  int statements = 6000;  // statements in all files together
  int defines = 400;      // #DEFINE directives
  int levels = 6;         // nesting depth of the statement files
};

struct ProgramInfo {
  std::string mainFile;  // path of the file to compile
  int statements = 0;
  int sourceLines = 0;   // lines in all generated files
  int files = 0;
};

// WriteProgram writes main.tvx and the files it includes into dir (which
// must exist). The program uses BYTE and WORD declarations, assignments,
// ASM blocks that name variables, #DEFINE and nested #INCLUDE.
ProgramInfo WriteProgram(const std::string& dir, const ProgramShape& shape);

}  // namespace tvx::bench
