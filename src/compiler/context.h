// The state shared by all statement handlers during one compilation.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/conststr.h"
#include "compiler/funchandler.h"
#include "compiler/labelstack.h"
#include "compiler/symboltable.h"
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

struct CompilerContext {
  explicit CompilerContext(const Pragma& pragma);
  CompilerContext(const CompilerContext&) = delete;
  CompilerContext& operator=(const CompilerContext&) = delete;

  // The lookup scope of ordinary statements: the innermost open function.
  ScopeList CurrentScope() const;

  Pragma PragmaSets;  // the pragma sets of the preprocessing pass
  SymbolTable Symbols;
  ConstantStringHandler ConstStrHandler;
  LabelStack GeneralStack{"_L"};
  LabelStack LoopStartStack{"_LOOPSTART"};
  LabelStack LoopEndStack{"_LOOPEND"};
  LabelStack IfStack{"_I"};
  ForStack Fors;
  SwitchStack Switches;
  LabelStack CaseSkipStack{"_SKIPCASE"};
  std::shared_ptr<ScriptGlobals> ScriptLibraryGlobals;
  std::map<std::string, ScriptMacro> ScriptMacros;
  FunctionHandler Functions;
};

std::unique_ptr<CompilerContext> NewCompilerContext(const Pragma& pragma);

}  // namespace tvx
