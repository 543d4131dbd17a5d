// The condition of IF and WHILE: "KW a", "KW a FILLER", "KW a op b" and
// "KW a op b FILLER" (FILLER is THEN for IF, DO for WHILE).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/context.h"
#include "compiler/operand.h"
#include "util/result.h"

namespace tvx {

struct Condition {
  std::string op;                 // as written; "!=" for the one-operand form
  OperandInfo param1;
  std::optional<OperandInfo> param2;  // absent in the one-operand form
};

// Parses the words of a condition statement; messages start with keyword.
Result<Condition> ParseCondition(const std::vector<std::string_view>& words, const char* keyword, const char* filler,
                                 CompilerContext& ctx);

// The lines of a condition: fall through when it holds, else jump to the
// top of flowStack.
Result<std::vector<std::string>> GenerateCondition(const Condition& c, bool useLongJump, LabelStack& flowStack,
                                                   CompilerContext& ctx);

// Whether long jumps are switched on for the line: by its pragmas, or by a
// rebuild after the assembler found the statement's branches out of reach.
inline bool UseLongJump(const Line& line, const CompilerContext& ctx) {
  return ctx.pragmaSets.IsOn(line, "_P_USE_LONG_JUMP") || ctx.LongJumpForced();
}

}  // namespace tvx
