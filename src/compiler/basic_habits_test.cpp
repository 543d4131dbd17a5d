#include "compiler/basic_habits.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "util/strings.h"

namespace tvx {
namespace {

std::vector<std::string_view> Words(const std::vector<std::string>& w) {
  return std::vector<std::string_view>(w.begin(), w.end());
}

TEST(BasicHabitsTest, OtherSpellingsMapToThisLanguage) {
  struct Case {
    std::vector<std::string> line;
    const char* want;
  } cases[] = {
      {{"END", "IF"}, "END IF is written ENDIF"},
      {{"end", "while"}, "END WHILE is written WEND"},
      {{"ENDWHILE"}, "a WHILE loop ends with WEND"},
      {{"PRINT", "\"HELLO\""},
       "there is no PRINT statement: lib_cbmio_print(\"TEXT\") prints a text, after #INCLUDE <cbmiolib.tvx>"},
      {{"REM", "a", "comment"}, "a comment starts with //"},
      {{"DIM", "a(10)"},
       "there are no arrays: declare variables with BYTE or WORD, and reach a table in memory with PEEK and POKE"},
      {{"POKE", "53280,", "0"}, "write POKE 53280 WITH 0"},
      {{"x", "+=", "3"}, "there is no +=: write x = x + 3"},
      {{"x--"}, "write DEC x"},
      {{"END"}, ""},  // END alone is no habit this language has a word for
      {{"x", "=", "1"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HabitHint(Words(c.line)), c.want) << c.line[0];
}

TEST(BasicHabitsTest, OperatorsWithoutAStatementNameTheRoutineAndTheShift) {
  struct Case {
    std::vector<std::string> line;
    const char* want;
  } cases[] = {
      {{"w", "=", "w", "*", "2"},
       "multiply with lib_multdiv_mult(w, 2) after #INCLUDE <multdivlib.tvx> (the product replaces w), or shift: "
       "w = w << 1"},
      {{"w", "=", "a", "*", "3"},
       "multiply with lib_multdiv_mult(a, 3) after #INCLUDE <multdivlib.tvx> (the product replaces a)"},
      {{"w", "=", "w", "/", "$10"},
       "divide with lib_multdiv_div(w, $10) after #INCLUDE <multdivlib.tvx> (the quotient replaces w), or shift: "
       "w = w >> 4"},
      {{"b", "=", "b", "%", "8"},
       "lib_multdiv_divmod(b, 8, rest) after #INCLUDE <multdivlib.tvx> leaves the remainder in rest, or mask: "
       "b = b & 7"},
      {{"w", "=", "w", "+", "2"}, ""},
      {{"w", "*", "2"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OperatorHint(Words(c.line)), c.want) << c.line[3 % c.line.size()];
}

// Every word the habits point to must be a statement of the language.
TEST(BasicHabitsTest, KeywordsNamedInHintsExist) {
  const auto& kw = StatementKeywords();
  for (const char* w : {"ENDIF", "WEND", "NEXT", "FEND", "SUBEND", "ENDSWITCH", "ENDASM", "SWITCH", "WHILE", "ELSE",
                        "BYTE", "WORD", "PEEK", "POKE", "DEC", "LABEL"}) {
    EXPECT_NE(std::find(kw.begin(), kw.end(), w), kw.end()) << w;
  }
}

}  // namespace
}  // namespace tvx
