// Functions: declarations with their parameters, the open functions, groups
// of functions sharing one body, the call graph and absolute addresses used.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compiler/conststr.h"
#include "compiler/labelstack.h"
#include "compiler/symboltable.h"
#include "preproc/line.h"
#include "preproc/pragma.h"
#include "util/result.h"

namespace tvx {

using ParamDirection = uint8_t;
constexpr ParamDirection DirIn = 1;
constexpr ParamDirection DirOut = 2;
constexpr ParamDirection DirIO = 3;
inline bool HasDirection(ParamDirection d, ParamDirection bit) { return (d & bit) != 0; }

struct FuncParam {
  Symbol* Sym = nullptr;  // owned by the symbol table
  ParamDirection Direction = DirIn;
};

struct FuncDecl {
  std::string Name;
  std::vector<FuncParam> Params;
  Line DeclLine;
};

struct FuncGroup {
  std::vector<std::string> Names;
};

class FunctionHandler : public FunctionHandlerInterface {
 public:
  FunctionHandler(SymbolTable& symTable, LabelStack& labelStack, ConstantStringHandler& constStrHandler,
                  const Pragma& pragma)
      : symTable_(symTable), labelStack_(labelStack), constStrHandler_(constStrHandler), pragma_(pragma) {}

  // FUNC: declares a function from its line and opens it.
  Result<std::string> HandleFuncDecl(const Line& line);
  // FEND: closes all open functions; returns the "\trts" and end-marker lines.
  std::vector<std::string> EndFunction();
  // A call statement: returns the argument-copying code and the jsr.
  Result<std::vector<std::string>> HandleFuncCall(const Line& line);

  std::string CurrentFunction() const { return currentFuncs_.empty() ? std::string() : currentFuncs_.back(); }
  std::vector<std::string> GetCurrentFunctions() const { return currentFuncs_; }
  const FuncDecl* findFunc(const std::string& name) const;
  bool FuncExists(const std::string& name) const { return findFunc(name) != nullptr; }

  void RecordAbsoluteVar(const std::string& funcName, uint16_t addr, bool isWord) override;

  // End-of-compilation analyses.
  void ReportAbsoluteOverlaps() const;
  std::vector<std::string> CheckUnusedFunctions() const;
  NameSet GetFunctionsToRemove() const;
  NameSet GetFunctionsWithRemovePragma() const;

  const std::vector<FuncDecl>& Functions() const { return functions_; }

 private:
  SymbolTable& symTable_;
  LabelStack& labelStack_;
  ConstantStringHandler& constStrHandler_;
  const Pragma& pragma_;

  std::vector<FuncDecl> functions_;
  std::vector<std::string> currentFuncs_;
  std::map<std::string, std::set<uint16_t>> absoluteAddrs_;
  std::map<std::string, std::vector<std::string>> callGraph_;
  std::set<std::string> calledFunctions_;
  std::vector<std::shared_ptr<FuncGroup>> funcGroups_;
  std::map<std::string, std::shared_ptr<FuncGroup>> funcToGroup_;
};

}  // namespace tvx
