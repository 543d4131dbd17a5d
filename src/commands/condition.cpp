/*
 * Splits the words of a condition statement into operands and an operator text, then turns them
 * into comparison lines. ParseCondition decides the form by word count and leaves the operator
 * unchecked; GenerateCondition looks it up, so a bad operator is reported after bad operands.
 */
#include "commands/condition.h"

#include "commands/comparison.h"
#include "commands/util.h"
#include "util/format.h"

namespace tvx {

Result<Condition> ParseCondition(const std::vector<std::string_view>& words, const char* keyword, const char* filler,
                                 CompilerContext& ctx) {
  size_t n = words.size();
  if (n < 2) return Errorf("%s: expected at least 2 parameters, got %d", keyword, n);
  Condition c;
  auto p1 = ParseOperand(words[1], ctx);
  if (!p1) return Wrapf(p1.error(), "%s: param1: %w", keyword);
  c.param1 = *p1;
  // Only the word is upper-cased, so filler must be passed in capitals. A third word other than
  // filler falls to the count error below.
  if (n == 2 || (n == 3 && ToUpper(words[2]) == filler)) {
    c.op = "!=";
    return c;
  }
  if (n == 5 && ToUpper(words[4]) != filler) {
    return Errorf("%s: expected %s when 5 parameters, got %s", keyword, filler, words[4]);
  }
  if (n != 4 && n != 5) return Errorf("%s: expected 2, 3, 4, or 5 parameters, got %d", keyword, n);
  c.op = words[2];
  auto p2 = ParseOperand(words[3], ctx);
  if (!p2) return Wrapf(p2.error(), "%s: param2: %w", keyword);
  c.param2 = *p2;
  return c;
}

Result<std::vector<std::string>> GenerateCondition(const Condition& c, bool useLongJump, LabelStack& flowStack,
                                                   CompilerContext& ctx) {
  auto op = ParseOperator(c.op);
  if (!op) return op.error();
  return GenerateComparison(*op, c.param1, c.param2 ? &*c.param2 : nullptr, useLongJump, flowStack,
                            ctx.generalStack);
}

}  // namespace tvx
