/*
 * Compiles short programs that end in one arithmetic or bitwise statement and compares the 6502
 * code or the error text with a table. The two code tables and the main error table put each
 * statement after the same declarations, so a case can use those names without declaring them.
 * Expected code is compared line by line as exact text, including tabs and the way a number is
 * written. The final test hands text straight to a named statement, with a context built by hand
 * instead of a source program.
 */
#include <gtest/gtest.h>

#include "commands/testing.h"
#include "compiler/context.h"

namespace tvx {
namespace {

using testing::CompileSourceLines;
using testing::LastStatementCode;

// b, c bytes; w, v words; K a byte constant, BIG a word constant.
const char* kDecls =
    "BYTE b\nBYTE c\nWORD w\nWORD v\nBYTE CONST K = 7\nWORD CONST BIG = $1234\nBYTE AND\n";

// One statement and the code expected for it alone; the code or comments of the declarations ahead
// of it do not belong in want.
struct GoldenCase {
  const char* stmt;
  std::vector<std::string> want;
};

// Appends the statement to kDecls, whose last line ends in a newline, so the statement stands on a
// line of its own.
void ExpectGolden(const GoldenCase& c) {
  auto o = CompileSourceLines(std::string(kDecls) + c.stmt);
  // A failed ASSERT returns from this helper only, so the calling loop still goes on to the next
  // case.
  ASSERT_TRUE(o.ok) << c.stmt << ": " << o.err;
  EXPECT_EQ(LastStatementCode(o.lines), c.want) << c.stmt;
  // Empty standard output also means that cutting a word to a byte brings no warning here, as in
  // "c = w - 1".
  EXPECT_EQ(o.out, "") << c.stmt;
}

// Two constants are folded and the result is cut to the target's size: 200 + 100 is 300, or $12c,
// so c gets $2c; 65535 + 1 gives 0 and 1 - 2 gives $ffff. With a variable, the carry is set up
// once, by clc or sec, and must survive to the high byte, which works because lda and sta leave it
// alone. A byte target gets no high-byte code.
TEST(ArithTest, AddAndSubtractLines) {
  // The spelling of a zero high byte tells where it came from: "#0" stands in for the missing half
  // of a byte variable, "#$00" is the high half of a constant. "AND = b + c" shows that a variable
  // may bear the name of another operator's keyword.
  const GoldenCase cases[] = {
      {"c = 200 + 100", {"\tlda #$2c", "\tsta c"}},
      {"w = 65535 + 1", {"\tlda #$00", "\tsta w", "\tlda #$00", "\tsta w+1"}},
      {"w = K + BIG", {"\tlda #$3b", "\tsta w", "\tlda #$12", "\tsta w+1"}},
      {"w = w + b", {"\tclc", "\tlda w", "\tadc b", "\tsta w", "\tlda w+1", "\tadc #0", "\tsta w+1"}},
      {"v = b + w", {"\tclc", "\tlda b", "\tadc w", "\tsta v", "\tlda #0", "\tadc w+1", "\tsta v+1"}},
      {"w = 300 + b", {"\tclc", "\tlda #$2c", "\tadc b", "\tsta w", "\tlda #$01", "\tadc #0", "\tsta w+1"}},
      {"ADD b TO 1 GIVING c", {"\tclc", "\tlda b", "\tadc #$01", "\tsta c"}},
      {"add b + BIG -> w", {"\tclc", "\tlda b", "\tadc #$34", "\tsta w", "\tlda #0", "\tadc #$12", "\tsta w+1"}},
      {"AND = b + c", {"\tclc", "\tlda b", "\tadc c", "\tsta AND"}},
      {"SUBTRACT 1 FROM w GIVING w",
       {"\tsec", "\tlda w", "\tsbc #$01", "\tsta w", "\tlda w+1", "\tsbc #$00", "\tsta w+1"}},
      {"SUBT w - b -> v", {"\tsec", "\tlda w", "\tsbc b", "\tsta v", "\tlda w+1", "\tsbc #0", "\tsta v+1"}},
      {"subtract b from c giving c", {"\tsec", "\tlda c", "\tsbc b", "\tsta c"}},
      {"c = w - 1", {"\tsec", "\tlda w", "\tsbc #$01", "\tsta c"}},
      {"w = 1 - 2", {"\tlda #$ff", "\tsta w", "\tlda #$ff", "\tsta w+1"}},
      {"SUBTRACT 3 FROM 10 GIVING c", {"\tlda #$07", "\tsta c"}},
  };
  for (const auto& c : cases) ExpectGolden(c);
}

// AND and OR work on both bytes of a word target even if one operand is a byte, so "w = w & 255"
// must still clear w+1. XOR with a zero high byte changes nothing, so that eor is left out, and
// the store too when source and target are the same word. "w = w ^ 256" touches both bytes, since
// 256 has a low byte of $00 and a high byte of $01.
TEST(ArithTest, BitwiseLines) {
  const GoldenCase cases[] = {
      {"w = w & 255", {"\tlda w", "\tand #$ff", "\tsta w", "\tlda w+1", "\tand #$00", "\tsta w+1"}},
      {"AND b WITH w GIVING v", {"\tlda b", "\tand w", "\tsta v", "\tlda #0", "\tand w+1", "\tsta v+1"}},
      {"w = b | 1", {"\tlda b", "\tora #$01", "\tsta w", "\tlda #0", "\tora #$00", "\tsta w+1"}},
      {"OR w WITH v -> w", {"\tlda w", "\tora v", "\tsta w", "\tlda w+1", "\tora v+1", "\tsta w+1"}},
      {"c = $F0 | $0F", {"\tlda #$ff", "\tsta c"}},
      {"w = $FF00 ^ $0FF0", {"\tlda #$f0", "\tsta w", "\tlda #$f0", "\tsta w+1"}},
      // XOR puts a word variable first and leaves an untouched high byte alone.
      {"w = b ^ w", {"\tlda w", "\teor b", "\tsta w"}},
      {"w = 5 ^ w", {"\tlda w", "\teor #$05", "\tsta w"}},
      {"w = w ^ 255", {"\tlda w", "\teor #$ff", "\tsta w"}},
      {"w = w ^ 256", {"\tlda w", "\teor #$00", "\tsta w", "\tlda w+1", "\teor #$01", "\tsta w+1"}},
      {"v = w ^ 5", {"\tlda w", "\teor #$05", "\tsta v", "\tlda w+1", "\tsta v+1"}},
      {"v = b ^ w", {"\tlda w", "\teor b", "\tsta v", "\tlda w+1", "\tsta v+1"}},
      {"XOR w WITH v GIVING w", {"\tlda w", "\teor v", "\tsta w", "\tlda w+1", "\teor v+1", "\tsta w+1"}},
      {"w = b ^ c", {"\tlda b", "\teor c", "\tsta w", "\tlda #0", "\tsta w+1"}},
      {"w = b ^ BIG", {"\tlda b", "\teor #$34", "\tsta w", "\tlda #0", "\teor #$12", "\tsta w+1"}},
      {"w = 300 ^ b", {"\tlda #$2c", "\teor b", "\tsta w", "\tlda #$01", "\tsta w+1"}},
      // 300 is not byte-sized, so no exchange.
      {"v = 300 ^ w", {"\tlda #$2c", "\teor w", "\tsta v", "\tlda #$01", "\teor w+1", "\tsta v+1"}},
      {"c = w ^ v", {"\tlda w", "\teor v", "\tsta c"}},
  };
  for (const auto& c : cases) ExpectGolden(c);
}

// The operator must be a token of its own: "c = a+b" has three tokens, while the short form needs
// five.
TEST(ArithTest, LinesNotClaimed) {
  // Operators glued to operands or a four-token keyword form are not these
  // statements: the first is a LET of an expression, the second nobody's.
  auto o = CompileSourceLines("BYTE a\nBYTE b\nBYTE c\nc = a+b");
  // The text of err is worth checking only after a failed compile, so this stops the test if the
  // program was accepted.
  ASSERT_FALSE(o.ok);
  EXPECT_NE(o.err.find("LET: source:"), std::string::npos) << o.err;
  // The long form needs its GIVING part, because the second operand is not taken as the target.
  o = CompileSourceLines("BYTE a\nBYTE b\nADD a TO b");
  ASSERT_FALSE(o.ok);
  EXPECT_NE(o.err.find("Error: unhandled line (no matching command)"), std::string::npos) << o.err;
}

// Several cases pin the order of checks. The token count comes before name lookup, so "ADD = b +
// c" reports 5 parameters although no ADD variable exists. The target comes before the operands,
// as "nope = x + y" shows, and in SUBTRACT the minuend comes before the subtrahend, even with
// FROM, where it is written second. An operand must fit 0-65535 by itself, so "1-2" is refused as
// an operand although "w = 1 - 2" wraps.
TEST(ArithTest, ErrorMessages) {
  struct Case {
    const char* stmt;
    const char* want;
  } cases[] = {
      {"ADD b TO c", "unhandled line (no matching command)"},
      {"ADD = b + c", "ADD: wrong number of parameters (5), expected 6"},
      {"SUBT = b - c", "SUBTRACT: wrong number of parameters (5), expected 6"},
      {"SUBTRACT = b - c", "SUBTRACT: wrong number of parameters (5), expected 6"},
      {"XOR = b ^ c", "XOR: wrong number of parameters (5), expected 6"},
      {"OR = b | c", "OR: wrong number of parameters (5), expected 6"},
      {"ADD b WITH c GIVING c", "ADD: parameter #3 must be 'TO' or '+', got \"WITH\""},
      {"ADD b TO c INTO c", "ADD: parameter #5 must be 'GIVING' or '->', got \"INTO\""},
      {"SUBT b TO c GIVING c", "SUBTRACT: parameter #3 must be 'FROM' or '-', got \"TO\""},
      {"AND b TO c GIVING c", "AND: parameter #3 must be 'WITH', got \"TO\""},
      {"OR b & c GIVING c", "OR: parameter #3 must be 'WITH', got \"&\""},
      {"XOR b WITH c GIVE c", "XOR: parameter #5 must be 'GIVING' or '->', got \"GIVE\""},
      {"nope = b + c", "ADD: unknown variable \"nope\""},
      {"K = b - c", "SUBTRACT: cannot assign to constant \"K\""},
      {"AND b WITH c GIVING BIG", "AND: cannot assign to constant \"BIG\""},
      {"nope = x + y", "ADD: unknown variable \"nope\""},
      {"c = x + y", "ADD: param1: not a valid variable or expression: term \"x\": constant \"x\" not found"},
      {"c = b + 65536", "ADD: param2: value 65536 out of range (0-65535)"},
      {"c = 1-2 & b", "AND: param1: value -1 out of range (0-65535)"},
      {"c = b | y", "OR: param2: not a valid variable or expression: term \"y\": constant \"y\" not found"},
      {"c = b ^ y", "XOR: param2: not a valid variable or expression: term \"y\": constant \"y\" not found"},
      {"c = x - b", "SUBTRACT: param1: not a valid variable or expression: term \"x\": constant \"x\" not found"},
      {"SUBTRACT x FROM y GIVING c",
       "SUBTRACT: minuend: not a valid variable or expression: term \"y\": constant \"y\" not found"},
      {"SUBTRACT x FROM b GIVING c",
       "SUBTRACT: subtrahend: not a valid variable or expression: term \"x\": constant \"x\" not found"},
      {"SUBT x - b -> c",
       "SUBTRACT: minuend: not a valid variable or expression: term \"x\": constant \"x\" not found"},
      // A line that does not split is no statement's.
      {"c = b \"^ c", "unhandled line (no matching command)"},
  };
  for (const auto& c : cases) {
    auto o = CompileSourceLines(std::string(kDecls) + c.stmt);
    ASSERT_FALSE(o.ok) << c.stmt;
    // The "Error: " in front and the newline behind make this a match of the whole message, so
    // extra text at either end fails the case.
    EXPECT_NE(o.err.find("Error: " + std::string(c.want) + "\n"), std::string::npos)
        << c.stmt << "\nstderr was:\n" << o.err;
  }
}

// Lines the driver never matches to the statement still get its own
// message when the statement is asked directly.
TEST(ArithTest, ShortFormMessagesOfTheHandler) {
  Pragma pragma;
  auto ctx = NewCompilerContext(pragma);
  // Only c is declared. The cases below also name b, so their messages must come before operands
  // are looked up.
  ASSERT_TRUE(ctx->symbols.AddVar("c", "", kVarByte, 0, Line{}).ok());
  // Positions count tokens from 1: in "c = b - c" the '=' is at 2 and the operator at 4.
  struct Case {
    const char* statement;
    const char* text;
    const char* want;
  } cases[] = {
      {"ADD", "c = b", "ADD: wrong number of parameters (3), expected 5"},
      {"ADD", "c := b + c", "ADD: expected '=' at position 2, got \":=\""},
      {"ADD", "c = b - c", "ADD: expected '+' at position 4, got \"-\""},
      {"SUBTRACT", "c = b + c", "SUBTRACT: expected '-' at position 4, got \"+\""},
      {"AND", "c = b | c", "AND: expected '&' at position 4, got \"|\""},
      {"OR", "c = b & c", "OR: expected '|' at position 4, got \"&\""},
      {"XOR", "c = b & c", "XOR: expected '^' at position 4, got \"&\""},
  };
  for (const auto& c : cases) {
    // The statement is chosen by its name, so a line with another operator still reaches it, such
    // as "c = b - c" given to ADD.
    Status st = testing::CompileAs(c.statement, c.text, *ctx);
    ASSERT_FALSE(st.ok()) << c.text;
    EXPECT_EQ(st.error().message, c.want) << c.text;
  }
}

}  // namespace
}  // namespace tvx
