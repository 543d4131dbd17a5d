#include "compiler/operand.h"

#include "compiler/name_hints.h"
#include "compiler/suggest.h"
#include "util/format.h"
#include "util/strings.h"

namespace tvx {

namespace {

OperandInfo FromSymbol(const Symbol& s) {
  OperandInfo op;
  op.varName = s.FullName();
  op.kind = s.GetVarKind();
  op.value = s.IsAbsolute() ? 0 : s.value;
  op.isVar = !s.IsConst();
  return op;
}

Result<OperandInfo> FromExpression(std::string_view param, const ConstLookup& lookup) {
  auto v = EvaluateExpression(param, lookup);
  if (!v) return Wrapf(v.error(), "not a valid variable or expression: %w");
  if (*v < 0 || *v > 65535) {
    const std::string_view shown = TrimSpace(param);
    return AtColumnOf(Errorf("value %d out of range (0-65535)", *v), param,
                      static_cast<int>(shown.data() - param.data()) + 1);
  }
  OperandInfo op;
  op.kind = kVarByte;
  op.value = static_cast<uint16_t>(*v);
  return op;
}

// A failed expression naming an unknown name gets the nearest declared one
// as its hint.
Result<OperandInfo> WithNameHint(Result<OperandInfo> op, std::string_view param, const SymbolTable& table,
                                 const ScopeList& scopes) {
  if (op) return op;
  std::string unknown = FirstUnknownName(param, table, scopes);
  std::string near = unknown.empty() ? std::string() : NearestName(unknown, NamesInScope(table, scopes));
  if (near.empty()) return op;
  return WithHint(op.error(), Sprintf("did you mean %s?", near));
}

}  // namespace

Result<OperandInfo> ParseOperandParam(std::string_view param, SymbolTable& table, const ScopeList& scopes,
                                      const ConstLookup& lookup) {
  if (Symbol* s = table.Lookup(param, scopes)) return FromSymbol(*s);
  return WithNameHint(FromExpression(param, lookup), param, table, scopes);
}

Result<OperandInfo> ParseOperandParam(std::string_view param, SymbolTable& table, const ScopeList& scopes) {
  if (Symbol* s = table.Lookup(param, scopes)) return FromSymbol(*s);
  // Most operands are variables; the lookup is made only for expressions.
  return WithNameHint(FromExpression(param, table.ConstantLookupFunc(scopes)), param, table, scopes);
}

}  // namespace tvx
