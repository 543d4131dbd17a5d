/*
 * Pins the exact assembly, warnings and error messages of SHIFTL and SHIFTR. Each golden case
 * compiles the shared declarations with one shift statement after them, then compares the code of
 * that last statement and what was printed. The tables are divided by the width of destination and
 * source, since these choose the generator. Two more tests cover failures: one compiles whole
 * sources, the other hands a line straight to a named statement.
 */
#include <gtest/gtest.h>

#include "commands/testing.h"
#include "compiler/context.h"

namespace tvx {
namespace {

using testing::CompileSourceLines;
using testing::LastStatementCode;

// Two string pointers take _L1 and _L2, so the next general labels are _L3
// and _L4.
const char* kDecls =
    "WORD s1 = \"A\"\nWORD s2 = \"A\"\n"
    "BYTE b\nBYTE c\nBYTE n\nWORD w\nWORD v\nWORD m\nWORD CONST BIG = $1234\nBYTE CONST THREE = 3\n";

// The wanted lines must match in full, labels included; an empty list means that the shift needs
// no code at all.
struct GoldenCase {
  const char* stmt;
  std::vector<std::string> want;
  const char* warning;  // expected on standard error, or empty
};

void ExpectGolden(const GoldenCase& c) {
  auto o = CompileSourceLines(std::string(kDecls) + c.stmt);
  // A fatal failure leaves only this function, so the caller's loop goes on to the next row.
  ASSERT_TRUE(o.ok) << c.stmt << ": " << o.err;
  EXPECT_EQ(LastStatementCode(o.lines), c.want) << c.stmt;
  // Searches for the start of the message without its amount, so a row that expects no warning
  // fails on a shift warning of any size.
  bool warned = o.err.find("warning: shift amount") != std::string::npos;
  // An empty string begins with its terminating zero, so this is true only for rows that expect a
  // warning.
  if (*c.warning) {
    EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.stmt << "\nstderr was:\n" << o.err;
  } else {
    EXPECT_FALSE(warned) << c.stmt << "\nstderr was:\n" << o.err;
  }
  EXPECT_EQ(o.out, "") << c.stmt;
}

const char* kWarn8 = "test.tvx:11: warning: shift amount 8 >= 8 bits, value will be zero\n";
const char* kWarn255 = "test.tvx:11: warning: shift amount 255 >= 8 bits, value will be zero\n";
const char* kWarn16 = "test.tvx:11: warning: shift amount 16 >= 16 bits, value will be zero\n";

TEST(ShiftTest, ByteDestination) {
  // Rows sit at the edges: 0 copies or emits nothing, 7 is the longest unrolled shift, 8 stores
  // zero and warns. THREE is replaced by its value, giving three shifts. "c = BIG << 1" loads only
  // $34, the low byte of $1234.
  const GoldenCase cases[] = {
      {"b = b << 0", {}, ""},
      {"c = b << 0", {"\tlda b", "\tsta c"}, ""},
      {"c = 7 >> 0", {"\tlda #$07", "\tsta c"}, ""},
      {"b = b << 3", {"\tlda b", "\tasl", "\tasl", "\tasl", "\tsta b"}, ""},
      {"b = b << THREE", {"\tlda b", "\tasl", "\tasl", "\tasl", "\tsta b"}, ""},
      {"SHIFTR b BY 2 GIVING c", {"\tlda b", "\tlsr", "\tlsr", "\tsta c"}, ""},
      {"shiftr b >> 7 -> c", {"\tlda b", "\tlsr", "\tlsr", "\tlsr", "\tlsr", "\tlsr", "\tlsr", "\tlsr", "\tsta c"},
       ""},
      {"SHIFTL 5 << 1 -> c", {"\tlda #$05", "\tasl", "\tsta c"}, ""},
      {"b = b << 8", {"\tlda #0", "\tsta b"}, kWarn8},
      {"c = b >> 255", {"\tlda #0", "\tsta c"}, kWarn255},
      {"b = b << n",
       {"\tlda b", "\tldx n", "\tbeq _L4", "_L3", "\tasl", "\tdex", "\tbne _L3", "_L4", "\tsta b"},
       ""},
      {"c = 9 >> n",
       {"\tlda #$09", "\tldx n", "\tbeq _L4", "_L3", "\tlsr", "\tdex", "\tbne _L3", "_L4", "\tsta c"},
       ""},
      {"c = w << 2", {"\tlda w", "\tasl", "\tasl", "\tsta c"}, ""},
      {"c = BIG << 1", {"\tlda #$34", "\tasl", "\tsta c"}, ""},
  };
  for (const auto& c : cases) ExpectGolden(c);
}

TEST(ShiftTest, WordDestination) {
  // Below 8 the pair is shifted in memory, the carry passing a bit from one byte to the other.
  // From 8 on a byte moves first: "w << 10" puts the low byte into w+1, clears w and shifts w+1 by
  // the remaining 10 - 8 = 2. In "b >> 9" the source has no high byte, so zero is loaded in its
  // place.
  const GoldenCase cases[] = {
      {"w = w << 0", {}, ""},
      {"w = v >> 0", {"\tlda v", "\tsta w", "\tlda v+1", "\tsta w+1"}, ""},
      {"w = w << 1", {"\tasl w", "\trol w+1"}, ""},
      {"v = w << 1", {"\tlda w", "\tsta v", "\tlda w+1", "\tsta v+1", "\tasl v", "\trol v+1"}, ""},
      {"w = b << 2",
       {"\tlda b", "\tsta w", "\tlda #0", "\tsta w+1", "\tasl w", "\trol w+1", "\tasl w", "\trol w+1"},
       ""},
      {"w = w >> 2", {"\tlsr w+1", "\tror w", "\tlsr w+1", "\tror w"}, ""},
      {"w = w << 8", {"\tlda w", "\tsta w+1", "\tlda #0", "\tsta w"}, ""},
      {"w = w << 10", {"\tlda w", "\tsta w+1", "\tlda #0", "\tsta w", "\tasl w+1", "\tasl w+1"}, ""},
      {"w = 300 << 9", {"\tlda #$2c", "\tsta w+1", "\tlda #0", "\tsta w", "\tasl w+1"}, ""},
      {"w = w >> 8", {"\tlda w+1", "\tsta w", "\tlda #0", "\tsta w+1"}, ""},
      {"w = w >> 9", {"\tlda w+1", "\tsta w", "\tlda #0", "\tsta w+1", "\tlsr w"}, ""},
      {"w = b >> 9", {"\tlda #0", "\tsta w", "\tlda #0", "\tsta w+1", "\tlsr w"}, ""},
      {"w = BIG >> 8", {"\tlda #$12", "\tsta w", "\tlda #0", "\tsta w+1"}, ""},
      {"w = 4660 << 4",
       {"\tlda #$34", "\tsta w", "\tlda #$12", "\tsta w+1", "\tasl w", "\trol w+1", "\tasl w", "\trol w+1",
        "\tasl w", "\trol w+1", "\tasl w", "\trol w+1"},
       ""},
      {"w = $0101 >> 1", {"\tlda #$01", "\tsta w", "\tsta w+1", "\tlsr w+1", "\tror w"}, ""},
      {"w = w << 16", {"\tlda #0", "\tsta w", "\tsta w+1"}, kWarn16},
      {"w = w >> n", {"\tldx n", "\tbeq _L4", "_L3", "\tlsr w+1", "\tror w", "\tdex", "\tbne _L3", "_L4"}, ""},
      {"SHIFTL b BY n GIVING w",
       {"\tlda b", "\tsta w", "\tlda #0", "\tsta w+1", "\tldx n", "\tbeq _L4", "_L3", "\tasl w", "\trol w+1",
        "\tdex", "\tbne _L3", "_L4"},
       ""},
  };
  for (const auto& c : cases) ExpectGolden(c);
}

TEST(ShiftTest, WordSourceIntoByte) {
  // The high byte is shifted in the accumulator and each bit that drops out enters the destination
  // through the carry. For BIG >> 1, lsr turns $12 into $09 with carry 0 and ror turns $34 into
  // $1a, the low byte of $091a. 1000 is $03e8, so a shift by 8 leaves $03, while 255 fits a byte
  // and takes the plain byte route.
  const GoldenCase cases[] = {
      {"b = w >> 0", {"\tlda w", "\tsta b"}, ""},
      {"b = w >> 3",
       {"\tlda w", "\tsta b", "\tlda w+1", "\tlsr", "\tror b", "\tlsr", "\tror b", "\tlsr", "\tror b"},
       ""},
      {"b = w >> 12", {"\tlda w+1", "\tsta b", "\tlsr b", "\tlsr b", "\tlsr b", "\tlsr b"}, ""},
      {"b = w >> n",
       {"\tlda w", "\tsta b", "\tlda w+1", "\tldx n", "\tbeq _L4", "_L3", "\tlsr", "\tror b", "\tdex", "\tbne _L3",
        "_L4"},
       ""},
      // The amount is read before the destination is written.
      {"n = w >> n",
       {"\tldx n", "\tlda w", "\tsta n", "\tlda w+1", "\tcpx #0", "\tbeq _L4", "_L3", "\tlsr", "\tror n", "\tdex",
        "\tbne _L3", "_L4"},
       ""},
      {"b = w >> 16", {"\tlda #0", "\tsta b"}, kWarn16},
      {"b = BIG >> 1", {"\tlda #$34", "\tsta b", "\tlda #$12", "\tlsr", "\tror b"}, ""},
      // A number above 255 keeps its high byte too.
      {"c = 1000 >> 2", {"\tlda #$e8", "\tsta c", "\tlda #$03", "\tlsr", "\tror c", "\tlsr", "\tror c"}, ""},
      {"c = 1000 >> 8", {"\tlda #$03", "\tsta c"}, ""},
      {"c = 255 >> 2", {"\tlda #$ff", "\tlsr", "\tlsr", "\tsta c"}, ""},
  };
  for (const auto& c : cases) ExpectGolden(c);
}

TEST(ShiftTest, ErrorMessages) {
  // Rows follow the order of the parser's checks: form, destination, source, amount. 65536 and 256
  // are the first values beyond a word and a byte, and BIG appears in its message as 4660, the
  // decimal form of $1234.
  struct Case {
    const char* stmt;
    const char* want;
  } cases[] = {
      {"SHIFTL = b << 1", "SHIFTL: wrong number of parameters (5), expected 6"},
      {"SHIFTR = b >> 1", "SHIFTR: wrong number of parameters (5), expected 6"},
      {"SHIFTL b >> 1 GIVING c", "SHIFTL: parameter #3 must be 'BY' or '<<', got \">>\""},
      {"SHIFTR b << 1 GIVING c", "SHIFTR: parameter #3 must be 'BY' or '>>', got \"<<\""},
      {"SHIFTL b BY 1 TO c", "SHIFTL: parameter #5 must be 'GIVING' or '->', got \"TO\""},
      {"nope = b << 1", "SHIFTL: unknown variable \"nope\""},
      {"THREE = b >> 1", "SHIFTR: cannot assign to constant \"THREE\""},
      {"c = x << 1", "SHIFTL: source: not a valid variable or expression: term \"x\": constant \"x\" not found"},
      {"c = 65536 >> 1", "SHIFTR: source: value 65536 out of range (0-65535)"},
      {"c = b << y", "SHIFTL: amount: not a valid variable or expression: term \"y\": constant \"y\" not found"},
      {"c = b << w", "SHIFTL: amount must be BYTE variable, got WORD \"w\""},
      {"c = b >> 256", "SHIFTR: amount constant 256 out of BYTE range (0-255)"},
      {"c = b >> BIG", "SHIFTR: amount constant 4660 out of BYTE range (0-255)"},
  };
  for (const auto& c : cases) {
    auto o = CompileSourceLines(std::string(kDecls) + c.stmt);
    // This loop runs in the test body itself, so a row that compiles by mistake ends the test and
    // leaves the later rows unchecked.
    ASSERT_FALSE(o.ok) << c.stmt;
    // The newline makes the match reach the end of the message, so extra words on the same line
    // would fail it.
    EXPECT_NE(o.err.find("Error: " + std::string(c.want) + "\n"), std::string::npos)
        << c.stmt << "\nstderr was:\n" << o.err;
  }
}

// Lines the driver never matches to the statement still get its message.
TEST(ShiftTest, ShortFormMessagesOfTheHandler) {
  // No variables are declared, because each row fails in the form checks, before the parser looks
  // up a symbol.
  Pragma pragma;
  auto ctx = NewCompilerContext(pragma);
  struct Case {
    const char* statement;
    const char* text;
    const char* want;
  } cases[] = {
      {"SHIFTL", "c = b", "SHIFTL: wrong number of parameters (3), expected 5"},
      {"SHIFTL", "c == b << 1", "SHIFTL: expected '=' at position 2, got \"==\""},
      {"SHIFTL", "c = b >> 1", "SHIFTL: expected '<<' at position 4, got \">>\""},
      {"SHIFTR", "c = b << 1", "SHIFTR: expected '>>' at position 4, got \"<<\""},
  };
  for (const auto& c : cases) {
    // The direction comes from the named statement, not from the operator in the text: "c = b >>
    // 1" given to SHIFTL is an error, not a right shift.
    Status st = testing::CompileAs(c.statement, c.text, *ctx);
    ASSERT_FALSE(st.ok()) << c.text;
    // The status holds the bare message, so it is compared whole, without the "Error: " that
    // precedes it in the compile output.
    EXPECT_EQ(st.error().message, c.want) << c.text;
  }
}

}  // namespace
}  // namespace tvx
