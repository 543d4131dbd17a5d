// What the debug information needs of a compilation's symbol table and
// functions, copied out as plain records before the compiler's state goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

struct CompilerContext;

struct ProgramSymbol {
  std::string name;
  std::string fullName;
  std::string function;  // the FUNC it was declared in, "" for a global
  bool isWord = false;
  bool isConst = false;
  bool isAbsolute = false;
  uint16_t value = 0;    // of a constant
  uint16_t address = 0;  // of an absolute
  bool isParam = false;
  std::string direction;  // of a parameter: "in", "out", "io"
  std::string file;
  int line = 0;
};

struct ProgramFunction {
  std::string name;
  std::string file;
  int line = 0;
};

struct ProgramSymbols {
  std::vector<ProgramSymbol> symbols;      // variables, absolutes and constants
  std::vector<ProgramFunction> functions;  // every declared FUNC
  std::vector<std::string> stringLabels;   // labels of the constant strings
};

ProgramSymbols CollectProgramSymbols(const CompilerContext &ctx);

}  // namespace tvx
