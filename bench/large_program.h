// Writes a large generated .tvx program made of many modules, for measuring
// how the compile's cost grows with the size of the program.
#pragma once

#include <string>

#include "bench_program.h"

namespace tvx::bench {

// WriteLargeProgram writes main.tvx and one file per module into dir (which
// must exist), about `lines` source lines in all. Every module has the same
// shape: comments, an include guard and defines, global variables, functions
// with parameters and locals whose bodies use assignments, arithmetic, IF,
// WHILE, FOR and calls into the module before, and SCRIPT blocks that print
// assembler lines. The program is meant to be compiled, not assembled: it
// does not fit into the memory of a C64.
ProgramInfo WriteLargeProgram(const std::string& dir, int lines);

}  // namespace tvx::bench
