// Functions: declarations with their parameters, the open functions, groups
// of functions sharing one body, the call graph and absolute addresses used.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/conststr.h"
#include "compiler/labelstack.h"
#include "compiler/symboltable.h"
#include "preproc/line.h"
#include "preproc/pragma.h"
#include "util/diagnostic.h"
#include "util/result.h"

namespace tvx {

using ParamDirection = uint8_t;
constexpr ParamDirection kDirIn = 1;
constexpr ParamDirection kDirOut = 2;
constexpr ParamDirection kDirIo = 3;

// Parameters one FUNC may declare.
constexpr size_t kMaxFuncParams = 256;
inline bool HasDirection(ParamDirection d, ParamDirection bit) { return (d & bit) != 0; }

struct FuncParam {
  Symbol* sym = nullptr;  // owned by the symbol table
  ParamDirection direction = kDirIn;
};

struct FuncDecl {
  std::string name;
  std::vector<FuncParam> params;
  Line declLine;
};

// An absolute address used by func1 and by func2, which func1 reaches
// through callChain (both ends included).
struct AbsoluteOverlap {
  std::string func1;
  std::string func2;
  uint16_t address = 0;
  std::vector<std::string> callChain;
};

struct FuncGroup {
  std::vector<std::string> names;
};

class FunctionHandler {
 public:
  FunctionHandler(SymbolTable& symTable, LabelStack& labelStack, ConstantStringHandler& constStrHandler,
                  const Pragma& pragma)
      : symTable_(symTable), labelStack_(labelStack), constStrHandler_(constStrHandler), pragma_(pragma) {}

  // Where the warnings of CALL lines go (dropped when unset).
  void SetDiagnostics(const DiagnosticSink* sink) { diagnostics_ = sink; }

  // FUNC: declares a function from its line and opens it.
  Result<std::string> HandleFuncDecl(const Line& line);
  // FEND: closes all open functions; returns the "\trts" and end-marker lines.
  std::vector<std::string> EndFunction();
  // A call statement: returns the argument-copying code and the jsr.
  Result<std::vector<std::string>> HandleFuncCall(const Line& line);

  // Members of the group `name` belongs to, in opening order; just `name`
  // when it belongs to no group.
  std::vector<std::string> GroupMembers(const std::string& name) const;
  bool WasCalled(const std::string& name) const { return calledFunctions_.count(name) != 0; }
  // The distinct functions called from `name`, in order of first call.
  std::vector<std::string> Callees(const std::string& name) const;
  // The absolute addresses used by `name`'s parameters and locals.
  std::set<uint16_t> AbsoluteAddresses(const std::string& name) const;
  // The same for every function that uses any.
  std::map<std::string, std::set<uint16_t>> AllAbsoluteAddresses() const;

  // The innermost open function, "" outside functions.
  const std::string& CurrentFunction() const {
    static const std::string kNone;
    return currentFuncs_.empty() ? kNone : currentFuncs_.back();
  }
  std::vector<std::string> GetCurrentFunctions() const { return currentFuncs_; }
  // The open functions, outermost first.
  const std::vector<std::string>& OpenFunctions() const { return currentFuncs_; }
  const FuncDecl* FindFunc(const std::string& name) const;
  bool FuncExists(const std::string& name) const { return FindFunc(name) != nullptr; }

  // End-of-compilation analyses.
  std::vector<AbsoluteOverlap> AnalyzeAbsoluteOverlaps() const;
  // The warning about absolute addresses shared along call chains, with a
  // note per address; none when there are no overlaps.
  std::optional<Diagnostic> AbsoluteOverlapWarning() const;
  std::vector<Diagnostic> CheckUnusedFunctions() const;
  NameSet GetFunctionsToRemove() const;
  NameSet GetFunctionsWithRemovePragma() const;

  const std::vector<FuncDecl>& Functions() const { return functions_; }

 private:
  void Warn(const Line& line, std::string message) const;
  Status ParseImplicitDecl(const std::string& decl, const std::string& funcName, const Line& line);
  Status DeclareParams(FuncDecl& decl, const std::vector<std::string>& words, const Line& line);

  // Argument passing of a call: each appends to the copy-in and copy-out lines.
  struct CallCode {
    std::vector<std::string> copyIn;
    std::vector<std::string> copyOut;
  };
  Status ProcessLabelArg(const std::string& arg, const FuncParam& p, const std::string& func, const Line& line,
                         CallCode& code);
  Status ProcessStringArg(const std::string& arg, const FuncParam& p, const std::string& func, const Line& line,
                          CallCode& code);
  Status ProcessVarArg(const std::string& argName, const FuncParam& p, const std::string& func, const Line& line,
                       CallCode& code);
  Status ProcessConstValue(uint16_t value, const FuncParam& p, const std::string& func, const Line& line,
                           CallCode& code);
  void RecordCall(const std::string& name);

  std::map<std::string, std::set<uint16_t>> GetTransitiveAddresses(
      const std::string& name, const std::map<std::string, std::set<uint16_t>>& addrs,
      std::set<std::string>& visited) const;
  std::vector<std::string> FindCallChain(const std::string& from, const std::string& to) const;
  bool HasPragma(const FuncDecl& decl, const char* name) const;

  SymbolTable& symTable_;
  LabelStack& labelStack_;
  ConstantStringHandler& constStrHandler_;
  const Pragma& pragma_;
  const DiagnosticSink* diagnostics_ = nullptr;

  std::vector<FuncDecl> functions_;
  std::unordered_map<std::string, size_t> funcIndex_;  // name to position in functions_
  std::vector<std::string> currentFuncs_;
  std::map<std::string, std::vector<std::string>> callGraph_;
  std::set<std::string> calledFunctions_;
  std::vector<std::shared_ptr<FuncGroup>> funcGroups_;
  std::map<std::string, std::shared_ptr<FuncGroup>> funcToGroup_;
};

}  // namespace tvx
