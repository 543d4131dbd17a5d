// The state shared by all statements during one compilation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "compiler/conststr.h"
#include "compiler/funchandler.h"
#include "compiler/labelstack.h"
#include "compiler/openblocks.h"
#include "compiler/symboltable.h"
#include "preproc/line.h"
#include "preproc/pragma.h"

namespace tvx {

// A stored SCRIPT MACRO.
struct ScriptMacro {
  std::string name;
  std::vector<std::string> params;
  std::vector<std::string> body;
};

// Script globals kept by SCRIPT LIBRARY blocks; defined by the script runner.
struct ScriptGlobals;

// Statements whose conditional branches are built in long-jump form because
// the assembler found them out of reach, and which statement decides the
// form of each conditional line's branches.
struct LongJumpPlan {
  std::unordered_set<int32_t> forced;  // line indexes of IF, WHILE, FOR and SWITCH lines
  std::vector<int32_t> owner;          // per line index: the deciding statement's index, or -1
  // -O in a build, where the assembler checks every branch's reach: the
  // optimizer makes branches short without counting bytes, but for the lines
  // in Counted, and notes in Guessed the lines where it did so.
  bool reachChecked = false;
  std::unordered_set<int32_t> counted;
  std::unordered_set<int32_t> guessed;
};

struct CompilerContext {
  explicit CompilerContext(const Pragma& pragma);
  CompilerContext(const CompilerContext&) = delete;
  CompilerContext& operator=(const CompilerContext&) = delete;

  // The lookup scope of ordinary statements: the innermost open function.
  ScopeList CurrentScope() const;

  // The line at an index of Lines, or nullptr.
  const Line* LineAt(int32_t index) const;
  // "the WHILE at FILE:LINE (TEXT)" for an open block, or "a WHILE" when its
  // line is unknown.
  std::string DescribeBlock(const OpenBlock& block) const;

  // Long-jump form forced for the line being compiled.
  bool LongJumpForced() const {
    return !longJumps.forced.empty() && currentLine >= 0 && longJumps.forced.count(currentLine) != 0;
  }
  // Records that the branches of the line being compiled follow the
  // long-jump mode of the statement at `owner`.
  void NoteLongJumpOwner(int32_t owner);

  // The lines being compiled and the index of the one being handled, set by
  // the compile driver (nullptr and -1 outside a compilation).
  const std::vector<Line>* lines = nullptr;
  int32_t currentLine = -1;
  OpenBlocks blocks;
  // Where the compile's errors, warnings and notes go.
  DiagnosticSink diagnostics;
  LongJumpPlan longJumps;
  // -O: the statements' code goes through the optimizer (src/optimizer).
  bool optimize = false;

  Pragma pragmaSets;  // the pragma sets of the preprocessing pass
  SymbolTable symbols;
  ConstantStringHandler constStrHandler;
  LabelStack generalStack{"_L"};
  LabelStack loopStartStack{"_LOOPSTART"};
  LabelStack loopEndStack{"_LOOPEND"};
  LabelStack ifStack{"_I"};
  ForStack fors{"FOR"};
  SwitchStack switches{"SWITCH"};
  LabelStack caseSkipStack{"_SKIPCASE"};
  std::shared_ptr<ScriptGlobals> scriptLibraryGlobals;
  std::map<std::string, ScriptMacro> scriptMacros;
  FunctionHandler functions;
};

std::unique_ptr<CompilerContext> NewCompilerContext(const Pragma& pragma);

}  // namespace tvx
