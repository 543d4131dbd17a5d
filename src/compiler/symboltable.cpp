#include "compiler/symboltable.h"

#include "util/format.h"

namespace tvx {

Status CheckVarKind(VarKind kind) {
  if (kind != VarByte && kind != VarWord) return Errorf("unknown variable kind: %d", static_cast<int>(kind));
  return Ok();
}

std::string Symbol::String() const {
  std::string s = Sprintf("Name=%s", FullName());
  if (IsByte()) s += " BYTE";
  if (IsWord()) s += " WORD";
  if (IsConst()) {
    s += Sprintf(" CONST=%d", Value);
  } else if (IsAbsolute()) {
    s += Sprintf(" @$%04X", AbsAddr);
    if (IsZeroPage()) s += " ZP";
  } else if (Has(FlagLabelRef)) {
    s += Sprintf(" ->%s", LabelRef);
  } else if (Value != 0) {
    s += Sprintf(" =%d", Value);
  }
  if (!DeclLine.Filename.empty()) s += Sprintf(" @%s:%d", DeclLine.Filename, DeclLine.LineNo);
  return s;
}

Status SymbolTable::add(std::unique_ptr<Symbol> sym) {
  if (byFullName_.Find({}, sym->Full)) return Errorf("symbol %q already declared", sym->Full);
  Symbol* p = sym.get();
  symbols_.push_back(std::move(sym));
  byFullName_.Insert(p);
  // A different scope and name can make the same full name (function "f"'s
  // "a_b" and function "f_a"'s "b"): the check above refuses the second, so
  // every scope and name is indexed once.
  byName_.Insert(p);
  return Ok();
}

namespace {
std::unique_ptr<Symbol> newSymbol(std::string_view name, const std::string& scope, SymbolFlags flags,
                                  const Line& line) {
  auto s = std::make_unique<Symbol>();
  s->Name = name;
  s->Scope = scope;
  s->Full = scope.empty() ? s->Name : scope + "_" + s->Name;
  s->Flags = flags;
  s->DeclLine = DeclPos{std::string(line.Filename), line.LineNo, line.PragmaSetIndex};
  return s;
}
}  // namespace

Status SymbolTable::AddVar(std::string_view name, const std::string& scope, VarKind kind, uint16_t value,
                           const Line& line) {
  TVX_RETURN_IF_ERROR(CheckVarKind(kind));
  if (kind == VarByte && value > 255) return Errorf("byte variable %q init value %d out of range", name, value);
  auto s = newSymbol(name, scope, kind == VarByte ? FlagByte : FlagWord, line);
  s->Value = value;
  return add(std::move(s));
}

Status SymbolTable::AddConst(std::string_view name, const std::string& scope, VarKind kind, uint16_t value,
                             const Line& line) {
  TVX_RETURN_IF_ERROR(CheckVarKind(kind));
  if (kind == VarByte && value > 255) return Errorf("byte constant %q value %d out of range", name, value);
  auto s = newSymbol(name, scope, static_cast<SymbolFlags>((kind == VarByte ? FlagByte : FlagWord) | FlagConst), line);
  s->Value = value;
  return add(std::move(s));
}

Status SymbolTable::AddAbsolute(std::string_view name, const std::string& scope, VarKind kind, uint16_t addr,
                                const Line& line) {
  TVX_RETURN_IF_ERROR(CheckVarKind(kind));
  SymbolFlags flags;
  if (kind == VarByte) {
    flags = addr < 256 ? FlagByte | FlagAbsolute | FlagZeroPage : FlagByte | FlagAbsolute;
  } else {
    // Both bytes of a zero-page word must lie in zero page.
    flags = addr < 255 ? FlagWord | FlagAbsolute | FlagZeroPage : FlagWord | FlagAbsolute;
  }
  auto s = newSymbol(name, scope, flags, line);
  s->AbsAddr = addr;
  return add(std::move(s));
}

Status SymbolTable::AddLabel(std::string_view name, const std::string& scope, const std::string& label,
                             const Line& line) {
  auto s = newSymbol(name, scope, FlagWord | FlagLabelRef, line);
  s->LabelRef = label;
  return add(std::move(s));
}

Symbol* SymbolTable::find(std::string_view name, const ScopeList& scopes) const {
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (it->empty()) continue;
    if (Symbol* s = byName_.Find(*it, name)) return s;
  }
  return byName_.Find({}, name);
}

Symbol* SymbolTable::Lookup(std::string_view name, const ScopeList& scopes) {
  Symbol* s = find(name, scopes);
  if (s && !s->IsConst() && !s->IsAbsolute()) s->MarkUsed();
  return s;
}

Symbol* SymbolTable::LookupWithoutUsage(std::string_view name, const ScopeList& scopes) const {
  return find(name, scopes);
}

std::string_view SymbolTable::ExpandName(std::string_view name, const ScopeList& scopes) const {
  Symbol* s = find(name, scopes);
  return s ? std::string_view(s->FullName()) : name;
}

std::optional<uint16_t> SymbolTable::LookupConstant(std::string_view name, const ScopeList& scopes) const {
  Symbol* s = find(name, scopes);
  if (s && s->IsConst()) return s->Value;
  return std::nullopt;
}

ConstLookup SymbolTable::ConstantLookupFunc(const ScopeList& scopes) const {
  // Two pointers: small enough for std::function to keep without a block.
  return [this, &scopes](const std::string& name) -> std::optional<int64_t> {
    auto v = LookupConstant(name, scopes);
    if (!v) return std::nullopt;
    return static_cast<int64_t>(*v);
  };
}

std::vector<Diagnostic> SymbolTable::CheckUnused(const NameSet& skipFuncs) const {
  std::vector<Diagnostic> warnings;
  for (const auto& s : symbols_) {
    if (s->IsConst() || s->IsAbsolute()) continue;
    if (!s->Scope.empty()) {
      if (skipFuncs.count(s->Scope) != 0) continue;
    }
    if (pragma_ && pragma_->IsOn(s->DeclLine.PragmaSetIndex, "_P_IGNORE_UNUSED")) continue;
    if (s->IsUsed()) continue;
    std::string where = s->Scope.empty() ? "" : Sprintf(" in function '%s'", s->Scope);
    warnings.push_back(WarningAt(s->DeclLine.Filename, s->DeclLine.LineNo,
                                 Sprintf("variable '%s'%s declared but never used", s->Name, where)));
  }
  return warnings;
}

}  // namespace tvx
