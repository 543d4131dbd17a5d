// A parsed statement operand: a variable, a named constant or a literal.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/symboltable.h"
#include "util/result.h"

namespace tvx {

struct OperandInfo {
  std::string varName;  // full name of the named symbol; empty for a literal
  VarKind kind = kVarByte;
  uint16_t value = 0;   // literal value, constant value, or a variable's initial value
  bool isVar = false;
};

// Classifies one operand: a bare name found in the table (variables are
// marked used), else a constant expression in the range 0..65535.
Result<OperandInfo> ParseOperandParam(std::string_view param, SymbolTable& table, const ScopeList& scopes,
                                      const ConstLookup& lookup);
// The same with the table's constants in those scopes as the lookup.
Result<OperandInfo> ParseOperandParam(std::string_view param, SymbolTable& table, const ScopeList& scopes);

}  // namespace tvx
