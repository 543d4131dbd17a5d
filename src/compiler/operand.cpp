#include "compiler/operand.h"

namespace tvx {

Result<OperandInfo> ParseOperandParam(const std::string& param, SymbolTable& table, const ScopeList& scopes,
                                      const ConstLookup& lookup) {
  if (Symbol* s = table.Lookup(param, scopes)) {
    OperandInfo op;
    op.VarName = s->FullName();
    op.Kind = s->GetVarKind();
    op.Value = s->IsAbsolute() ? 0 : s->Value;
    op.IsVar = !s->IsConst();
    return op;
  }
  auto v = EvaluateExpression(param, lookup);
  if (!v) return Wrapf(v.error(), "not a valid variable or expression: %w");
  if (*v < 0 || *v > 65535) return Errorf("value %d out of range (0-65535)", *v);
  OperandInfo op;
  op.Kind = VarByte;
  op.Value = static_cast<uint16_t>(*v);
  return op;
}

}  // namespace tvx
