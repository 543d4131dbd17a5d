// Helpers shared by the statement handlers.
#pragma once

#include <string>
#include <vector>

#include "compiler/context.h"
#include "compiler/operand.h"
#include "util/params.h"
#include "util/strings.h"

namespace tvx {

// Splits the line's text; an empty list when splitting fails. The driver
// offers each line to every handler in turn, so the split of the last text
// is kept and handed out again while the text stays the same.
inline const std::vector<std::string>& SplitOrEmpty(const Line& line) {
  thread_local std::string lastText;
  thread_local std::vector<std::string> lastParams;
  thread_local bool valid = false;
  if (!valid || lastText != line.Text) {
    if (!ParseParamsInto(line.Text, &lastParams)) lastParams.clear();
    lastText = line.Text;
    valid = true;
  }
  return lastParams;
}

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
inline Result<OperandInfo> ParseOperand(const std::string& param, CompilerContext& ctx) {
  return ParseOperandParam(param, ctx.Symbols, ctx.CurrentScope());
}

}  // namespace tvx
