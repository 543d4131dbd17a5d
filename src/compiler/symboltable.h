// The symbol table: every declared variable, constant and absolute, with
// scoped lookup (innermost function first, then globals).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/symbol_index.h"
#include "preproc/line.h"
#include "preproc/pragma.h"
#include "util/diagnostic.h"
#include "util/params.h"
#include "util/result.h"

namespace tvx {

using SymbolFlags = uint16_t;
constexpr SymbolFlags FlagByte = 0x01;
constexpr SymbolFlags FlagWord = 0x02;
constexpr SymbolFlags FlagConst = 0x04;
constexpr SymbolFlags FlagAbsolute = 0x08;
constexpr SymbolFlags FlagZeroPage = 0x10;
constexpr SymbolFlags FlagLabelRef = 0x20;

// Kind of an operand: 0 = byte, 1 = word.
using VarKind = uint8_t;
constexpr VarKind VarByte = 0;
constexpr VarKind VarWord = 1;

// Where a symbol was declared: what its warnings and pragmas need of the
// line (a whole Line would be copied with its texts for every symbol).
struct DeclPos {
  std::string Filename;
  int LineNo = 0;
  int PragmaSetIndex = 0;
};

struct Symbol {
  std::string Name;
  std::string Scope;  // function name, empty for a global
  SymbolFlags Flags = 0;
  uint16_t Value = 0;
  uint16_t AbsAddr = 0;
  std::string LabelRef;
  uint8_t Usage = 0;
  DeclPos DeclLine;

  std::string Full;  // the assembler name: Name, or Scope_Name in a function (set by the table)

  const std::string& FullName() const { return Full; }
  VarKind GetVarKind() const { return IsByte() ? VarByte : VarWord; }
  bool Has(SymbolFlags f) const { return (Flags & f) != 0; }
  bool HasAll(SymbolFlags mask) const { return (Flags & mask) == mask; }
  bool IsByte() const { return Has(FlagByte); }
  bool IsWord() const { return Has(FlagWord); }
  bool IsConst() const { return Has(FlagConst); }
  bool IsAbsolute() const { return Has(FlagAbsolute); }
  bool IsZeroPage() const { return Has(FlagZeroPage); }
  bool IsZeroPagePointer() const { return HasAll(FlagWord | FlagAbsolute | FlagZeroPage); }
  bool IsUsed() const { return (Usage & 1) != 0; }
  void MarkUsed() { Usage |= 1; }
  std::string String() const;
};

using ScopeList = std::vector<std::string>;

using NameSet = std::set<std::string>;

class SymbolTable {
 public:
  Status AddVar(std::string_view name, const std::string& scope, VarKind kind, uint16_t value, const Line& line);
  Status AddConst(std::string_view name, const std::string& scope, VarKind kind, uint16_t value, const Line& line);
  Status AddAbsolute(std::string_view name, const std::string& scope, VarKind kind, uint16_t addr,
                     const Line& line);
  Status AddLabel(std::string_view name, const std::string& scope, const std::string& label, const Line& line);

  // Finds a name (innermost scope of the list first, then globals) and
  // marks a found variable used.
  Symbol* Lookup(std::string_view name, const ScopeList& scopes);
  Symbol* LookupWithoutUsage(std::string_view name, const ScopeList& scopes) const;
  // The assembler name of a symbol, or name itself when there is none (a
  // view of the symbol's name or of the argument).
  std::string_view ExpandName(std::string_view name, const ScopeList& scopes) const;
  std::optional<uint16_t> LookupConstant(std::string_view name, const ScopeList& scopes) const;
  // The constants of the table seen from scopes. The function refers to
  // scopes, which must outlive it (a temporary list serves a lookup used
  // within the same expression).
  ConstLookup ConstantLookupFunc(const ScopeList& scopes) const;

  std::vector<Diagnostic> CheckUnused(const NameSet& skipFuncs) const;

  size_t Count() const { return symbols_.size(); }
  const std::vector<std::unique_ptr<Symbol>>& Symbols() const { return symbols_; }

  void SetPragma(const Pragma* p) { pragma_ = p; }

 private:
  Status add(std::unique_ptr<Symbol> sym);
  Symbol* find(std::string_view name, const ScopeList& scopes) const;

  std::vector<std::unique_ptr<Symbol>> symbols_;
  SymbolIndex byFullName_{SymbolIndex::KeyKind::FullName};
  SymbolIndex byName_{SymbolIndex::KeyKind::ScopeAndName};  // globals with an empty scope
  const Pragma* pragma_ = nullptr;
};

Status CheckVarKind(VarKind kind);

}  // namespace tvx
