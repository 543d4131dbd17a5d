// Helpers shared by the statement handlers.
#pragma once

#include <string>
#include <vector>

#include "compiler/context.h"
#include "compiler/linesplit.h"
#include "compiler/operand.h"
#include "util/params.h"
#include "util/strings.h"

namespace tvx {

// True when the first parameter, upper-cased, is one of `keywords`.
inline bool FirstWordIs(const Line& line, std::initializer_list<const char*> keywords) {
  const auto& p = SplitOrEmpty(line);
  if (p.empty()) return false;
  for (const char* k : keywords) {
    if (EqualFold(p[0], k)) return true;
  }
  return false;
}

// Parses an operand in the current scope with the scope's constant lookup.
inline Result<OperandInfo> ParseOperand(std::string_view param, CompilerContext& ctx) {
  return ParseOperandParam(param, ctx.Symbols, ctx.CurrentScope());
}

}  // namespace tvx
