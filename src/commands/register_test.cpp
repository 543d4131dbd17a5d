/*
 * Checks which statement the registry picks for a line of source, and that it refuses a keyword
 * stated twice. The fixture registers the full set of statements and declares one function; a
 * table of lines is then split into parameters and looked up one by one. The expected names are
 * gathered on the way, so the test can end by proving that no registered statement lacks a row.
 * The keyword test builds a small registry of its own and needs no compiler.
 */
#include "commands/register.h"

#include <gtest/gtest.h>

#include <set>

#include "compiler/compiler.h"
#include "compiler/context.h"
#include "util/params.h"

namespace tvx {
namespace {

// The statement the registry finds for the line text, by name; "" for none.
std::string Found(const StatementRegistry& registry, const CompilerContext& ctx, const std::string& text) {
  // The parameter views refer to this line's text, so the line stays a named local until the
  // lookup is done.
  const Line line = LineFromText(text, "t.tvx", 1);
  std::vector<std::string_view> params;
  // After a failed split the registry gets an empty list, not a half-filled one, and has only the
  // line itself to go by.
  if (!SplitParamViews(line.text, &params)) params.clear();
  const Statement* s = registry.Find(SplitLine{line, params}, ctx);
  return s ? s->spec.name : "";
}

class RegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running on a registry that is only partly
    // filled.
    ASSERT_TRUE(RegisterCommands(compiler_).ok());
    // With this declaration "known", "known(1)" and "known x" count as calls, while "unknown(1)"
    // finds nothing.
    ASSERT_TRUE(ctx_->functions.HandleFuncDecl(LineFromText("FUNC known", "t.tvx", 1)).ok());
  }

  Pragma pragma_;
  std::unique_ptr<CompilerContext> ctx_ = NewCompilerContext(pragma_);
  Compiler compiler_{*ctx_};
};

// Both forms of each statement, the edges of their parameter counts, and
// the order between statements whose forms overlap.
TEST_F(RegisterTest, FindsTheStatementOfEachForm) {
  // The wanted name is the one in the spec, not the word in the line: "subt" gives SUBTRACT and
  // "EXIT" gives SUBEND.
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"x", ""},
      {"x = y", "LET"},
      {"let x get y", "LET"},
      {"LET x y", ""},
      {"LET = y", "LET"},  // the short form's shape, and LET's own message
      {"x = \"unclosed", ""},
      {"@macro(1)", "@"},
      {"@macro(\"a b", "@"},
      {"x = y + z", "ADD"},
      {"x = y + z w", ""},
      {"ADD x = y + z", "ADD"},
      {"add x y z w v", "ADD"},
      {"subt a from b giving c", "SUBTRACT"},
      {"x = y - z", "SUBTRACT"},
      {"x = y & z", "AND"},
      {"x = y | z", "OR"},
      {"x = y ^ z", "XOR"},
      {"x = y << z", "SHIFTL"},
      {"x = y >> z", "SHIFTR"},
      {"SHIFTL x = y 1 2", "SHIFTL"},
      {"x = y * z", ""},
      {"BYTE x", "BYTE"},
      {"byte = 5", "BYTE"},
      {"word", "WORD"},
      {"IF x == 1 THEN", "IF"},
      {"ENDIF", "ENDIF"},
      {"known", "CALL"},
      {"known(1)", "CALL"},
      {"known x", "CALL"},
      {"known = 1", "LET"},
      {"unknown(1)", ""},
      {"CALL unknown", "CALL"},
      {"increment x", "INC"},
      {"x++", "INC"},
      {"x--", "DEC"},
      {"INC x y", ""},
      {"x++ y", ""},
      {"ORGIN $c000", "ORIGIN"},
      {"EXIT", "SUBEND"},
      {"pointer p x y", "POINTER"},
      {"pointer p x", ""},
      {"x = peekw 53280", "PEEKW"},
      {"x = PEEK 53280", "PEEK"},
      {"PEEK 53280 -> x", "PEEK"},
      {"x = POKE 53280", ""},
      {"poke 1 2", ""},
      {"POKEW 1 , 2", "POKEW"},
      {"x = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 "
       "33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65",
       ""},
      {"ELSE", "ELSE"},
      {"WHILE x < 2", "WHILE"},
      {"BREAK", "BREAK"},
      {"WEND", "WEND"},
      {"FUNC f", "FUNC"},
      {"FEND", "FEND"},
      {"DEC x", "DEC"},
      {"GOTO l", "GOTO"},
      {"LABEL l", "LABEL"},
      {"POKE 53280 , 1", "POKE"},
      {"GOSUB x", "GOSUB"},
      {"FOR i = 1 TO 10", "FOR"},
      {"NEXT i", "NEXT"},
      {"SWITCH x", "SWITCH"},
      {"CASE 1", "CASE"},
      {"DEFAULT", "DEFAULT"},
      {"ENDSWITCH", "ENDSWITCH"},
      {"BYTE 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 "
       "33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65",
       "BYTE"},
  };
  // Holds wanted names, not found ones, so a newly registered statement without a row fails the
  // loop at the end.
  std::set<std::string> covered;
  for (const auto& c : cases) {
    EXPECT_EQ(Found(compiler_.Registry(), *ctx_, c.text), c.want) << c.text;
    covered.insert(c.want);
  }
  // Every statement has a case here.
  for (const Statement& s : compiler_.Registry().Statements()) EXPECT_TRUE(covered.count(s.spec.name)) << s.spec.name;
}

// A keyword stated by two statements would leave the second unreachable
// for it: the registry refuses the second and keeps the first alone.
TEST(StatementRegistryTest, RefusesAKeywordStatedTwice) {
  StatementRegistry registry;
  auto none = [](const SplitLine&, CompilerContext&, const AfterParse&, AsmLines&) { return Ok(); };
  ASSERT_TRUE(registry.Register({{.name = "GOTO", .keywords = {"GOTO", "JUMP"}}, none}).ok());
  // JMP itself is new, but JUMP already belongs to GOTO; one shared keyword is enough to refuse
  // the whole statement.
  Status st = registry.Register({{.name = "JMP", .keywords = {"JMP", "JUMP"}}, none});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "statement JMP states the keyword JUMP of statement GOTO");
  EXPECT_EQ(registry.Statements().size(), 1u);
  // Not even the part that clashed with nothing is kept after the refusal.
  EXPECT_EQ(registry.Named("JMP"), nullptr);
}

}  // namespace
}  // namespace tvx
