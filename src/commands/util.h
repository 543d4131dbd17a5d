// Helpers shared by the statement handlers.
#pragma once

#include <string>
#include <vector>

#include "compiler/context.h"
#include "compiler/operand.h"
#include "util/params.h"
#include "util/strings.h"

namespace tvx {

// Splits the line's text; an empty list when splitting fails.
inline std::vector<std::string> SplitOrEmpty(const Line& line) {
  auto p = ParseParams(line.Text);
  return p.ok() ? std::move(*p) : std::vector<std::string>{};
}

// True when the first parameter, upper-cased, is one of `keywords`.
inline bool FirstWordIs(const Line& line, std::initializer_list<const char*> keywords) {
  auto p = SplitOrEmpty(line);
  if (p.empty()) return false;
  std::string first = ToUpper(p[0]);
  for (const char* k : keywords) {
    if (first == k) return true;
  }
  return false;
}

// Parses an operand in the current scope with the scope's constant lookup.
inline Result<OperandInfo> ParseOperand(const std::string& param, CompilerContext& ctx) {
  ScopeList scope = ctx.CurrentScope();
  return ParseOperandParam(param, ctx.Symbols, scope, ctx.Symbols.ConstantLookupFunc(scope));
}

}  // namespace tvx
