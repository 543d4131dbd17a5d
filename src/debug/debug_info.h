// Debug information of a built program (tevix build --debug-info FILE): the
// source map, the symbols with their addresses and the FUNCs with their
// address ranges, written as one JSON document (docs/debug-info.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "util/sourcemap.h"

namespace tvx::debug {

inline constexpr int kDebugInfoVersion = 1;

// One source line's code or data.
struct DebugLine {
  SourceMapEntry range;
  bool code = true;  // false for the bytes of variables and constant strings
};

struct DebugSymbol {
  std::string name;       // as declared
  std::string fullName;   // the assembler name: name, or func_name inside a FUNC
  std::string kind;       // "variable", "absolute", "constant" or "string"
  std::string type;       // "BYTE", "WORD", "string" or "data"
  std::string scope;      // "global", "parameter" or "local"
  std::string function;   // the FUNC of a parameter or local, else ""
  std::string direction;  // of a parameter: "in", "out" or "io"
  bool hasAddress = false;
  uint16_t address = 0;  // absent for constants
  uint16_t size = 0;     // bytes at address
  uint16_t value = 0;    // of a constant
  std::string file;      // where it was declared
  int line = 0;
};

struct DebugFunction {
  std::string name;
  uint16_t entry = 0;  // the address its JSR goes to
  uint16_t first = 0;  // its code's lowest and highest address
  uint16_t last = 0;
  std::string file;  // its FUNC line
  int line = 0;
  std::vector<int> lines;  // the source lines (in file) that have code in it
};

struct DebugInfo {
  int version = kDebugInfoVersion;
  std::string programHash;  // ProgramHash of the .prg file's bytes
  uint32_t programSize = 0;
  uint16_t loadAddress = 0;
  std::vector<DebugLine> lines;
  std::vector<DebugSymbol> symbols;
  std::vector<DebugFunction> functions;
};

// A 64-bit FNV-1a hash of a program file's bytes as 16 hex digits.
std::string ProgramHash(std::string_view bytes);

std::string FormatDebugInfo(const DebugInfo &info);
Result<DebugInfo> ParseDebugInfo(std::string_view text);

// Reads and parses a file; errors name the file.
Result<DebugInfo> ReadDebugInfo(const std::string &path);

// Whether info describes the program file with these bytes; an error tells
// why not.
Status CheckDebugInfoMatches(const DebugInfo &info, std::string_view prgBytes, const std::string &infoPath);

// The innermost FUNC whose code range holds addr, or nullptr.
const DebugFunction *FunctionAt(const DebugInfo &info, uint16_t addr);

// The code line whose range holds addr, or nullptr.
const DebugLine *CodeLineAt(const DebugInfo &info, uint16_t addr);

}  // namespace tvx::debug
