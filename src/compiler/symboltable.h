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
constexpr SymbolFlags kFlagByte = 0x01;
constexpr SymbolFlags kFlagWord = 0x02;
constexpr SymbolFlags kFlagConst = 0x04;
constexpr SymbolFlags kFlagAbsolute = 0x08;
constexpr SymbolFlags kFlagZeroPage = 0x10;
constexpr SymbolFlags kFlagLabelRef = 0x20;

// Kind of an operand: 0 = byte, 1 = word.
using VarKind = uint8_t;
constexpr VarKind kVarByte = 0;
constexpr VarKind kVarWord = 1;

// Where a symbol was declared: what its warnings and pragmas need of the
// line (a whole Line would be copied with its texts for every symbol).
struct DeclPos {
  std::string filename;
  int lineNo = 0;
  int pragmaSetIndex = 0;
};

struct Symbol {
  std::string name;
  std::string scope;  // function name, empty for a global
  SymbolFlags flags = 0;
  uint16_t value = 0;
  uint16_t absAddr = 0;
  std::string labelRef;
  uint8_t usage = 0;
  DeclPos declLine;

  std::string full;  // the assembler name: Name, or Scope_Name in a function (set by the table)

  const std::string& FullName() const { return full; }
  VarKind GetVarKind() const { return IsByte() ? kVarByte : kVarWord; }
  bool Has(SymbolFlags f) const { return (flags & f) != 0; }
  bool HasAll(SymbolFlags mask) const { return (flags & mask) == mask; }
  bool IsByte() const { return Has(kFlagByte); }
  bool IsWord() const { return Has(kFlagWord); }
  bool IsConst() const { return Has(kFlagConst); }
  bool IsAbsolute() const { return Has(kFlagAbsolute); }
  bool IsZeroPage() const { return Has(kFlagZeroPage); }
  bool IsZeroPagePointer() const { return HasAll(kFlagWord | kFlagAbsolute | kFlagZeroPage); }
  bool IsUsed() const { return (usage & 1) != 0; }
  void MarkUsed() { usage |= 1; }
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
  Status Add(std::unique_ptr<Symbol> sym);
  Symbol* find(std::string_view name, const ScopeList& scopes) const;

  std::vector<std::unique_ptr<Symbol>> symbols_;
  SymbolIndex byFullName_{SymbolIndex::KeyKind::FullName};
  SymbolIndex byName_{SymbolIndex::KeyKind::ScopeAndName};  // globals with an empty scope
  const Pragma* pragma_ = nullptr;
};

Status CheckVarKind(VarKind kind);

}  // namespace tvx
