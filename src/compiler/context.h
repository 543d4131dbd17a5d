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
  std::string Name;
  std::vector<std::string> Params;
  std::vector<std::string> Body;
};

// Script globals kept by SCRIPT LIBRARY blocks; defined by the script runner.
struct ScriptGlobals;

// Statements whose conditional branches are built in long-jump form because
// the assembler found them out of reach, and which statement decides the
// form of each conditional line's branches.
struct LongJumpPlan {
  std::unordered_set<int32_t> Forced;  // line indexes of IF, WHILE, FOR and SWITCH lines
  std::vector<int32_t> Owner;          // per line index: the deciding statement's index, or -1
  // -O in a build, where the assembler checks every branch's reach: the
  // optimizer makes branches short without counting bytes, but for the lines
  // in Counted, and notes in Guessed the lines where it did so.
  bool ReachChecked = false;
  std::unordered_set<int32_t> Counted;
  std::unordered_set<int32_t> Guessed;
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
    return !LongJumps.Forced.empty() && CurrentLine >= 0 && LongJumps.Forced.count(CurrentLine) != 0;
  }
  // Records that the branches of the line being compiled follow the
  // long-jump mode of the statement at `owner`.
  void NoteLongJumpOwner(int32_t owner);

  // The lines being compiled and the index of the one being handled, set by
  // the compile driver (nullptr and -1 outside a compilation).
  const std::vector<Line>* Lines = nullptr;
  int32_t CurrentLine = -1;
  OpenBlocks Blocks;
  // Where the compile's errors, warnings and notes go.
  DiagnosticSink Diagnostics;
  LongJumpPlan LongJumps;
  // -O: the statements' code goes through the optimizer (src/optimizer).
  bool Optimize = false;

  Pragma PragmaSets;  // the pragma sets of the preprocessing pass
  SymbolTable Symbols;
  ConstantStringHandler ConstStrHandler;
  LabelStack GeneralStack{"_L"};
  LabelStack LoopStartStack{"_LOOPSTART"};
  LabelStack LoopEndStack{"_LOOPEND"};
  LabelStack IfStack{"_I"};
  ForStack Fors{"FOR"};
  SwitchStack Switches{"SWITCH"};
  LabelStack CaseSkipStack{"_SKIPCASE"};
  std::shared_ptr<ScriptGlobals> ScriptLibraryGlobals;
  std::map<std::string, ScriptMacro> ScriptMacros;
  FunctionHandler Functions;
};

std::unique_ptr<CompilerContext> NewCompilerContext(const Pragma& pragma);

}  // namespace tvx
