// Build mode: compile to an intermediate assembler file, assemble it with
// ACME into a program file, and remove the intermediate file.
#pragma once

#include <ostream>
#include <string>

#include "util/result.h"

namespace tvx {

// Build compiles input into an assembler file named after the input in the
// current directory and runs ACME on it to make output. keepAsm leaves the
// assembler file in place; noCbm leaves out ACME's "-f cbm".
Status Build(const std::string& input, const std::string& output, bool keepAsm, bool noCbm, std::ostream& out);

}  // namespace tvx
