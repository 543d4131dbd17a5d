#include "compiler/operand.h"

namespace tvx {

namespace {

OperandInfo fromSymbol(const Symbol& s) {
  OperandInfo op;
  op.VarName = s.FullName();
  op.Kind = s.GetVarKind();
  op.Value = s.IsAbsolute() ? 0 : s.Value;
  op.IsVar = !s.IsConst();
  return op;
}

Result<OperandInfo> fromExpression(std::string_view param, const ConstLookup& lookup) {
  auto v = EvaluateExpression(param, lookup);
  if (!v) return Wrapf(v.error(), "not a valid variable or expression: %w");
  if (*v < 0 || *v > 65535) return Errorf("value %d out of range (0-65535)", *v);
  OperandInfo op;
  op.Kind = VarByte;
  op.Value = static_cast<uint16_t>(*v);
  return op;
}

}  // namespace

Result<OperandInfo> ParseOperandParam(std::string_view param, SymbolTable& table, const ScopeList& scopes,
                                      const ConstLookup& lookup) {
  if (Symbol* s = table.Lookup(param, scopes)) return fromSymbol(*s);
  return fromExpression(param, lookup);
}

Result<OperandInfo> ParseOperandParam(std::string_view param, SymbolTable& table, const ScopeList& scopes) {
  if (Symbol* s = table.Lookup(param, scopes)) return fromSymbol(*s);
  // Most operands are variables; the lookup is made only for expressions.
  return fromExpression(param, table.ConstantLookupFunc(scopes));
}

}  // namespace tvx
