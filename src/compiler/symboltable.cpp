#include "compiler/symboltable.h"

#include "util/format.h"

namespace tvx {

Status CheckVarKind(VarKind kind) {
  if (kind != kVarByte && kind != kVarWord) return Errorf("unknown variable kind: %d", static_cast<int>(kind));
  return Ok();
}

std::string Symbol::String() const {
  std::string s = Sprintf("Name=%s", FullName());
  if (IsByte()) s += " BYTE";
  if (IsWord()) s += " WORD";
  if (IsConst()) {
    s += Sprintf(" CONST=%d", value);
  } else if (IsAbsolute()) {
    s += Sprintf(" @$%04X", absAddr);
    if (IsZeroPage()) s += " ZP";
  } else if (Has(kFlagLabelRef)) {
    s += Sprintf(" ->%s", labelRef);
  } else if (value != 0) {
    s += Sprintf(" =%d", value);
  }
  if (!declLine.filename.empty()) s += Sprintf(" @%s:%d", declLine.filename, declLine.lineNo);
  return s;
}

Status SymbolTable::Add(std::unique_ptr<Symbol> sym) {
  if (byFullName_.Find({}, sym->full)) return Errorf("symbol %q already declared", sym->full);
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
std::unique_ptr<Symbol> NewSymbol(std::string_view name, const std::string& scope, SymbolFlags flags,
                                  const Line& line) {
  auto s = std::make_unique<Symbol>();
  s->name = name;
  s->scope = scope;
  s->full = scope.empty() ? s->name : scope + "_" + s->name;
  s->flags = flags;
  s->declLine = DeclPos{std::string(line.filename), line.lineNo, line.pragmaSetIndex};
  return s;
}
}  // namespace

Status SymbolTable::AddVar(std::string_view name, const std::string& scope, VarKind kind, uint16_t value,
                           const Line& line) {
  TVX_RETURN_IF_ERROR(CheckVarKind(kind));
  if (kind == kVarByte && value > 255) return Errorf("byte variable %q init value %d out of range", name, value);
  auto s = NewSymbol(name, scope, kind == kVarByte ? kFlagByte : kFlagWord, line);
  s->value = value;
  return Add(std::move(s));
}

Status SymbolTable::AddConst(std::string_view name, const std::string& scope, VarKind kind, uint16_t value,
                             const Line& line) {
  TVX_RETURN_IF_ERROR(CheckVarKind(kind));
  if (kind == kVarByte && value > 255) return Errorf("byte constant %q value %d out of range", name, value);
  auto s = NewSymbol(name, scope, static_cast<SymbolFlags>((kind == kVarByte ? kFlagByte : kFlagWord) | kFlagConst), line);
  s->value = value;
  return Add(std::move(s));
}

Status SymbolTable::AddAbsolute(std::string_view name, const std::string& scope, VarKind kind, uint16_t addr,
                                const Line& line) {
  TVX_RETURN_IF_ERROR(CheckVarKind(kind));
  SymbolFlags flags;
  if (kind == kVarByte) {
    flags = addr < 256 ? kFlagByte | kFlagAbsolute | kFlagZeroPage : kFlagByte | kFlagAbsolute;
  } else {
    // Both bytes of a zero-page word must lie in zero page.
    flags = addr < 255 ? kFlagWord | kFlagAbsolute | kFlagZeroPage : kFlagWord | kFlagAbsolute;
  }
  auto s = NewSymbol(name, scope, flags, line);
  s->absAddr = addr;
  return Add(std::move(s));
}

Status SymbolTable::AddLabel(std::string_view name, const std::string& scope, const std::string& label,
                             const Line& line) {
  auto s = NewSymbol(name, scope, kFlagWord | kFlagLabelRef, line);
  s->labelRef = label;
  return Add(std::move(s));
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
  if (s && s->IsConst()) return s->value;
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
    if (!s->scope.empty()) {
      if (skipFuncs.count(s->scope) != 0) continue;
    }
    if (pragma_ && pragma_->IsOn(s->declLine.pragmaSetIndex, "_P_IGNORE_UNUSED")) continue;
    if (s->IsUsed()) continue;
    std::string where = s->scope.empty() ? "" : Sprintf(" in function '%s'", s->scope);
    warnings.push_back(WarningAt(s->declLine.filename, s->declLine.lineNo,
                                 Sprintf("variable '%s'%s declared but never used", s->name, where)));
  }
  return warnings;
}

}  // namespace tvx
