// Build mode: compile to an intermediate assembler file, assemble it with
// ACME into a program file, and remove the intermediate file.
#pragma once

#include <string>

#include "util/out.h"
#include "util/result.h"

namespace tvx {

struct BuildOptions {
  bool keepAsm = false;       // leave the assembler file in place
  bool noCbm = false;         // leave out ACME's "-f cbm"
  bool optimize = false;      // -O
  bool autoLongJump = false;  // rebuild IF/WHILE/FOR/SWITCH whose branches are out of range with long jumps
  std::string viceLabels;     // write a VICE monitor label file here ("" for none)
  std::string sourceMap;      // write a source map here ("" for none)
  std::string debugInfo;      // write the debug information (JSON) here ("" for none)
};

// Build compiles input into an assembler file named after the input in the
// current directory and runs ACME on it to make output. ACME's messages
// appear on err, each followed by the same message at its source line.
Status Build(const std::string& input, const std::string& output, const BuildOptions& options, Out& out, Out& err);

// The same with only the two switches, ACME's messages going to standard error.
Status Build(const std::string& input, const std::string& output, bool keepAsm, bool noCbm, Out& out);

}  // namespace tvx
