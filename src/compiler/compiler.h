// The compile driver: walks the preprocessed lines once, hands source lines
// to the statement handlers, copies assembler blocks, runs scripts, and
// assembles the output file's lines.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "compiler/asmlines.h"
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

  // The lines of the output file.
  Result<AsmLines> CompileToAsm(const std::vector<Line>& lines);
  // The same as separate strings.
  Result<std::vector<std::string>> Compile(const std::vector<Line>& lines);

  // Prints the error with the failing line and its neighbours (standard error).
  void printErrorWithContext(const std::vector<Line>& lines, int index, const Error& err) const;

  struct Removal {
    AsmLines kept;
    NameSet removed;
  };
  Removal removeUnusedFunctions(AsmLines mainCode) const;
  AsmLines assembleOutput(AsmLines mainCode, const NameSet& removed) const;

 private:
  CompilerContext& ctx_;
  CommandRegistry registry_;
  AsmLines deferredAsm_;
};

// Position of the first '|' at or after `start` outside quoted strings, or -1.
int findPipeOutsideStrings(const std::string& text, size_t start);
// Position of the first ';' outside quoted strings, or -1.
int findCommentOutsideStrings(const std::string& text);

// The data sections of the output (constants, absolutes, variables),
// appended to out.
void GenerateConstants(const SymbolTable& table, const NameSet& skip, AsmLines& out);
void GenerateAbsolutes(const SymbolTable& table, const NameSet& skip, AsmLines& out);
void GenerateVariables(const SymbolTable& table, const NameSet& skip, AsmLines& out);

}  // namespace tvx
