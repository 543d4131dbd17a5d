// The compile driver: walks the preprocessed lines once, hands source lines
// to the statement handlers, copies assembler blocks, runs scripts, and
// assembles the output file's lines.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "compiler/command.h"
#include "compiler/context.h"
#include "preproc/line.h"
#include "util/result.h"

namespace tvx {

// IF, WHILE, FOR and SWITCH blocks open at once.
inline constexpr size_t kMaxBlockDepth = 1000;

class Compiler {
 public:
  explicit Compiler(CompilerContext& ctx) : ctx_(ctx) {}

  CommandRegistry& Registry() { return registry_; }
  CompilerContext& Context() { return ctx_; }

  Result<std::vector<std::string>> Compile(const std::vector<Line>& lines);

  // Prints the error with the failing line and its neighbours (standard error).
  void printErrorWithContext(const std::vector<Line>& lines, int index, const Error& err) const;

  struct Removal {
    std::vector<std::string> kept;
    NameSet removed;
  };
  Removal removeUnusedFunctions(std::vector<std::string> mainCode) const;
  std::vector<std::string> assembleOutput(std::vector<std::string> mainCode, const NameSet& removed) const;

 private:
  CompilerContext& ctx_;
  CommandRegistry registry_;
  std::vector<std::string> deferredAsm_;
};

// Position of the first '|' at or after `start` outside quoted strings, or -1.
int findPipeOutsideStrings(const std::string& text, size_t start);
// Position of the first ';' outside quoted strings, or -1.
int findCommentOutsideStrings(const std::string& text);

// The data sections of the output (constants, absolutes, variables).
std::vector<std::string> GenerateConstants(const SymbolTable& table, const NameSet& skip);
std::vector<std::string> GenerateAbsolutes(const SymbolTable& table, const NameSet& skip);
std::vector<std::string> GenerateVariables(const SymbolTable& table, const NameSet& skip);

}  // namespace tvx
