// The compile driver: walks the preprocessed lines once, hands source lines
// to the statements, copies assembler blocks, runs scripts, and
// assembles the output file's lines.
#pragma once

#include <string>
#include <vector>

#include "compiler/asmlines.h"
#include "compiler/context.h"
#include "compiler/statement.h"
#include "preproc/line.h"
#include "util/result.h"

namespace tvx {

// IF, WHILE, FOR and SWITCH blocks open at once.
inline constexpr size_t kMaxBlockDepth = 1000;

class Compiler {
 public:
  explicit Compiler(CompilerContext& ctx) : ctx_(ctx) {}

  StatementRegistry& Registry() { return registry_; }
  CompilerContext& Context() { return ctx_; }

  // The lines of the output file.
  Result<AsmLines> CompileToAsm(const std::vector<Line>& lines);
  // The same as separate strings.
  Result<std::vector<std::string>> Compile(const std::vector<Line>& lines);

  // For each output line of the last successful compilation, the index of
  // the source line it came from, or -1 (headings, empty lines). Kept unless
  // switched off (when nothing will ask where an output line came from).
  void TrackOrigins(bool on) { trackOrigins_ = on; }
  const std::vector<int32_t>& LineOrigins() const { return origins_; }
  std::vector<int32_t> TakeLineOrigins() { return std::move(origins_); }

  // Reports the error at lines[index] to the context's diagnostics.
  void reportErrorAt(const std::vector<Line>& lines, int index, const Error& err) const;

  struct Removal {
    AsmLines kept;
    NameSet removed;
  };
  // With mainOrigin (one entry per main code line), the origins of the
  // dropped lines are dropped with them.
  Removal removeUnusedFunctions(AsmLines mainCode, std::vector<int32_t>* mainOrigin = nullptr) const;
  // With mainOrigin, also fills LineOrigins() for the assembled lines.
  AsmLines assembleOutput(AsmLines mainCode, const NameSet& removed, const std::vector<int32_t>* mainOrigin = nullptr);

 private:
  // -O: runs the optimizer over the main code. `free` holds the spans of
  // main code lines it may change (statements' code outside #PRAGMA
  // _P_OPTIMIZE 0); origin, when not empty, follows the lines.
  void optimizeMain(AsmLines& mainCode, std::vector<int32_t>& origin,
                    const std::vector<std::pair<uint32_t, uint32_t>>& free) const;

  // Gives the deferred lines, symbols and strings added since the last call
  // their origin.
  void markOthers(int32_t origin);

  CompilerContext& ctx_;
  StatementRegistry registry_;
  AsmLines deferredAsm_;
  bool trackOrigins_ = true;
  // Source line indexes of the deferred lines, the symbols (in table order),
  // the constant strings (in pool order) and the assembled output.
  std::vector<int32_t> deferredOrigin_;
  std::vector<int32_t> symbolOrigin_;
  std::vector<int32_t> stringOrigin_;
  std::vector<int32_t> origins_;
};

// An error at lines[index] with the lines around it; without a place when
// index is outside lines.
Diagnostic ErrorAtLine(const std::vector<Line>& lines, int index, std::string message);
// An error at the line that opened the block whose first line is
// lines[first] (the ASM or SCRIPT line, which is not in lines), with the
// lines around it; at lines[first] when that line names no opener.
Diagnostic ErrorAtBlockOpener(const std::vector<Line>& lines, int first, std::string message);

// Position of the first '|' at or after `start` outside quoted strings, or -1.
int findPipeOutsideStrings(std::string_view text, size_t start);
// Position of the first ';' outside quoted strings, or -1.
int findCommentOutsideStrings(std::string_view text);

// The data sections of the output (constants, absolutes, variables),
// appended to out. With `from`, each added line's symbol position in the
// table is added to it (SIZE_MAX for the heading and empty lines).
void GenerateConstants(const SymbolTable& table, const NameSet& skip, AsmLines& out,
                       std::vector<size_t>* from = nullptr);
void GenerateAbsolutes(const SymbolTable& table, const NameSet& skip, AsmLines& out,
                       std::vector<size_t>* from = nullptr);
void GenerateVariables(const SymbolTable& table, const NameSet& skip, AsmLines& out,
                       std::vector<size_t>* from = nullptr);

}  // namespace tvx
