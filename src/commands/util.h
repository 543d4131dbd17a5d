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

// True for a line of four parameters that starts with `keyword` or, when
// assigned is set, has the form "dest = keyword x".
inline bool FourWordsWithKeyword(const Line& line, const char* keyword, bool assigned) {
  const auto& p = SplitOrEmpty(line);
  if (p.size() != 4) return false;
  return EqualFold(p[0], keyword) || (assigned && p[1] == "=" && EqualFold(p[2], keyword));
}

// Appends the lines of `more` to `out`.
inline void AppendLines(std::vector<std::string>& out, const std::vector<std::string>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// Parses an operand in the current scope with the scope's constant lookup.
inline Result<OperandInfo> ParseOperand(std::string_view param, CompilerContext& ctx) {
  return ParseOperandParam(param, ctx.Symbols, ctx.CurrentScope());
}

}  // namespace tvx
