// Helpers shared by the statements.
#pragma once

#include <string>
#include <vector>

#include "compiler/context.h"
#include "compiler/operand.h"
#include "compiler/statement.h"
#include "util/params.h"
#include "util/strings.h"

namespace tvx {

// Appends the lines of `more` to `out`.
inline void AppendLines(std::vector<std::string>& out, const std::vector<std::string>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// Parses an operand in the current scope with the scope's constant lookup.
inline Result<OperandInfo> ParseOperand(std::string_view param, CompilerContext& ctx) {
  return ParseOperandParam(param, ctx.symbols, ctx.CurrentScope());
}

}  // namespace tvx
