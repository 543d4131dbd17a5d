#include "commands/register.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "compiler/compiler.h"
#include "compiler/context.h"
#include "compiler/linesplit.h"

namespace tvx {
namespace {

// The driver offers a line only to the handlers whose shape fits it. For
// every line of the project's programs and libraries, and for lines made to
// sit on the edges of the shapes, that must pick the handler asking each in
// turn picks; and between them the lines must reach every handler.
TEST(RegisterTest, ShapesPickTheSameHandlerAsAskingEachInTurn) {
  Pragma pragma;
  auto ctx = NewCompilerContext(pragma);
  Compiler compiler(*ctx);
  RegisterCommands(compiler);
  ASSERT_TRUE(ctx->Functions.HandleFuncDecl(LineFromText("FUNC known", "t.tvx", 1)).ok());
  const CommandRegistry& registry = compiler.Registry();

  std::vector<std::string> texts = {
      "", "   ", "x", "x = y", "x = \"unclosed", "\"", "@macro(1)", "@macro(\"a b", "LET x = y", "let x get y",
      "LET x y", "x = y + z", "x = y + z w", "ADD x = y + z", "add x y z w v", "x = y - z", "x = y & z", "x = y | z",
      "x = y ^ z", "x = y << z", "x = y >> z", "SHIFTL x = y 1 2", "BYTE x", "byte = 5", "WORD w = 1",
      "word", "BYTE x = 1 2 3", "IF x == 1 THEN", "ELSE", "ENDIF", "WHILE x < 2", "BREAK", "WEND", "FUNC f",
      "FEND", "CALL f", "known", "known(1)", "known x", "unknown(1)", "INC x", "increment x", "x++", "DEC x",
      "x--", "GOTO l", "LABEL l", "ORIGIN $c000", "ORGIN $c000", "POINTER p -> x", "pointer p x y z",
      "PEEK x = 53280", "x = PEEK 53280", "x = peekw 53280", "PEEKW x = 1", "POKE 53280 , 1", "POKEW 1 , 2",
      "poke 1 2", "SUBEND", "EXIT", "GOSUB x", "FOR i = 1 TO 10", "NEXT i", "SWITCH x", "CASE 1", "DEFAULT",
      "ENDSWITCH", "x = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 "
      "33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65"};
  const std::filesystem::path root = TEVIX_SOURCE_DIR;
  for (const char* dir : {"lib", "examples", "tests"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / dir)) {
      if (e.path().extension() != ".tvx") continue;
      std::ifstream in(e.path());
      for (std::string text; std::getline(in, text);) texts.push_back(text);
    }
  }
  ASSERT_GT(texts.size(), 1000u);

  std::set<Command*> reached;
  int no = 0;
  for (const std::string& text : texts) {
    Line line = LineFromText(text, "t.tvx", ++no);
    SetCompiledLine(&line);
    Command* slow = nullptr;
    for (const auto& c : registry.Commands()) {
      if (c->WillHandle(line)) {
        slow = c.get();
        break;
      }
    }
    EXPECT_EQ(registry.Find(line, SplitOrEmpty(line)), slow) << text;
    if (slow) reached.insert(slow);
  }
  SetCompiledLine(nullptr);
  EXPECT_EQ(reached.size(), registry.Commands().size());
}

}  // namespace
}  // namespace tvx
