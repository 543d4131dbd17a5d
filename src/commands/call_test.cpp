/*
 * Compiles programs that declare functions and call them, then checks the code, the string pool,
 * the warnings and the errors. A call copies its arguments into the function's own parameter
 * variables, named like mix_a, runs jsr, and copies results back out. The direction of a parameter
 * decides which copies are made: in before the jsr, out after it, io on both sides. Programs are
 * given as text, so the line numbers in expected messages depend on how many lines stand ahead of
 * the call.
 */
#include <gtest/gtest.h>

#include "commands/testing.h"

namespace tvx {
namespace {

using testing::CompileSourceLines;
using testing::LastStatementCode;
using Lines = std::vector<std::string>;

// FEND closes mix before total and x are declared, so these two stay global and appear in the code
// without a function prefix. The string is four lines long and ends in a newline, ready for a call
// to be appended.
const char* kMix = "FUNC mix ( in:{BYTE a} in:{WORD b} out:{WORD r} )\nFEND\nWORD total\nBYTE x\n";

// Immediate values are written in decimal here: $1234 is split into its low byte $34, which is 52,
// and its high byte $12, which is 18. The result in mix_r is copied to total only after the jsr,
// low byte first.
TEST(CallTest, MixedArgumentsGiveCopyInJsrCopyOut) {
  auto o = CompileSourceLines(std::string(kMix) + "mix(5, $1234, total)");
  ASSERT_TRUE(o.ok) << o.err;
  Lines want = {"  lda #5",    "  sta mix_a", "  lda #52",    "  sta mix_b", "  lda #18",      "  sta mix_b+1",
                "  jsr mix",   "  lda mix_r", "  sta total",  "  lda mix_r+1", "  sta total+1"};
  EXPECT_EQ(LastStatementCode(o.lines), want);
  EXPECT_EQ(o.out, "");
}

// A parameter without a direction is copied in, like one marked in. When sizes differ, a byte
// going into a word gets a high byte of 0, and a word going into a byte gives its low half only.
// Constant expressions are worked out first: with k = $200, k+1 is $201, so mix_b gets 1 and
// mix_b+1 gets 2. Commas between arguments may be left out, as "mix(0 0 total)" shows.
TEST(CallTest, GeneratedLines) {
  // The default for closing lets a case whose functions are all closed give just the source and
  // the code.
  struct Case {
    std::string src;
    Lines want;
    const char* closing = "";  // closes the functions src leaves open
  } cases[] = {
      // Equal low and high bytes need one load.
      {std::string(kMix) + "CALL mix(5, $0101, total)",
       {"  lda #5", "  sta mix_a", "  lda #1", "  sta mix_b", "  sta mix_b+1", "  jsr mix", "  lda mix_r",
        "  sta total", "  lda mix_r+1", "  sta total+1"}},
      {std::string(kMix) + "call mix(0 0 total)",
       {"  lda #0", "  sta mix_a", "  lda #0", "  sta mix_b", "  sta mix_b+1", "  jsr mix", "  lda mix_r",
        "  sta total", "  lda mix_r+1", "  sta total+1"}},
      // Labels, named constants and expressions.
      {std::string(kMix) + "BYTE CONST k = 7\nmix(k, @start, total)",
       {"  lda #7", "  sta mix_a", "  lda #<start", "  sta mix_b", "  lda #>start", "  sta mix_b+1", "  jsr mix",
        "  lda mix_r", "  sta total", "  lda mix_r+1", "  sta total+1"}},
      {std::string(kMix) + "WORD CONST k = $200\nmix(2*3, k+1, total)",
       {"  lda #6", "  sta mix_a", "  lda #1", "  sta mix_b", "  lda #2", "  sta mix_b+1", "  jsr mix",
        "  lda mix_r", "  sta total", "  lda mix_r+1", "  sta total+1"}},
      // Byte and word variables in both directions.
      {"BYTE b\nWORD w\nFUNC f({BYTE p})\nFEND\nf(b)", {"  lda b", "  sta f_p", "  jsr f"}},
      {"BYTE b\nWORD w\nFUNC f({WORD p})\nFEND\nf(w)",
       {"  lda w", "  sta f_p", "  lda w+1", "  sta f_p+1", "  jsr f"}},
      {"BYTE b\nWORD w\nFUNC f({WORD p})\nFEND\nf(b)", {"  lda b", "  sta f_p", "  lda #0", "  sta f_p+1", "  jsr f"}},
      {"BYTE b\nWORD w\nFUNC f(out:{BYTE p})\nFEND\nf(b)", {"  jsr f", "  lda f_p", "  sta b"}},
      {"BYTE b\nWORD w\nFUNC f(out:{BYTE p})\nFEND\nf(w)",
       {"  jsr f", "  lda f_p", "  sta w", "  lda #0", "  sta w+1"}},
      {"BYTE b\nWORD w\nFUNC f(out:{WORD p})\nFEND\nf(w)",
       {"  jsr f", "  lda f_p", "  sta w", "  lda f_p+1", "  sta w+1"}},
      {"BYTE b\nWORD w\nFUNC f(io:{BYTE p})\nFEND\nf(b)", {"  lda b", "  sta f_p", "  jsr f", "  lda f_p", "  sta b"}},
      {"BYTE b\nWORD w\nFUNC f(io:{WORD p})\nFEND\nf(b)",
       {"  lda b", "  sta f_p", "  lda #0", "  sta f_p+1", "  jsr f", "  lda f_p", "  sta b"}},
      // Absolute, zero-page and label-reference words are plain variables.
      {"WORD zp @ $FB\nWORD ref = @here\nFUNC f(io:{WORD p} zp)\nFEND\nf(ref zp)",
       {"  lda ref", "  sta f_p", "  lda ref+1", "  sta f_p+1", "  lda zp", "  sta zp", "  lda zp+1", "  sta zp+1",
        "  jsr f", "  lda f_p", "  sta ref", "  lda f_p+1", "  sta ref+1"}},
      // A call inside a function group sees the locals of every open function.
      {"FUNC g({BYTE p})\nFEND\nFUNC outer\nBYTE v\nFUNC inner\nBYTE w\ng(v)\ng(w)",
       {"  lda inner_w", "  sta g_p", "  jsr g"},
       "FEND"},
      {"FUNC g({BYTE p})\nFEND\nFUNC outer\nBYTE v\nFUNC inner\ng(v)", {"  lda outer_v", "  sta g_p", "  jsr g"}, "FEND"},
      // Calls without arguments.
      {"FUNC f\nFEND\nf", {"  jsr f"}},
      {"FUNC f\nFEND\nf()", {"  jsr f"}},
      {"FUNC f\nFEND\nf( )", {"  jsr f"}},
      {"FUNC f\nFEND\nCALL f", {"  jsr f"}},
      {"FUNC f\nFEND\ncall f ()", {"  jsr f"}},
  };
  // The source text is printed on a mismatch, since the cases have no names of their own.
  for (const auto& c : cases) EXPECT_EQ(testing::FragmentCode(c.src, c.closing), c.want) << c.src;
}

// A string argument passes the address of its text, low byte through "#<" and high byte through
// "#>". The argument "A, (B)" holds a comma and parentheses, which must not be taken for the end
// of an argument or of the list.
TEST(CallTest, StringArgumentsShareOnePoolEntry) {
  auto o = CompileSourceLines(
      "WORD s = \"HI\"\n"
      "FUNC f({WORD p})\n"
      "FEND\n"
      "f(\"HI\")\n"
      "CALL f(\"HI\")\n"
      "f(\"A, (B)\")\n"
      "WORD t = \"HI\"\n"
      "f(\"HI\")");
  ASSERT_TRUE(o.ok) << o.err;
  // The code compared here includes the source lines echoed as comments, so it also shows which
  // call each group of instructions belongs to.
  auto code = testing::MainCode(o.lines);
  Lines want = {
      "; WORD s = \"HI\"", "; FUNC f({WORD p})", "; @@FUNC_BEGIN f", "f",           "; FEND",
      "\trts",            "; @@FUNC_END f",     "; f(\"HI\")",       "  lda #<_L2", "  sta f_p",
      "  lda #>_L2",      "  sta f_p+1",        "  jsr f",           "; CALL f(\"HI\")", "  lda #<_L2",
      "  sta f_p",        "  lda #>_L2",        "  sta f_p+1",       "  jsr f",     "; f(\"A, (B)\")",
      "  lda #<_L4",      "  sta f_p",          "  lda #>_L4",       "  sta f_p+1", "  jsr f",
      "; WORD t = \"HI\"", "; f(\"HI\")",        "  lda #<_L2",       "  sta f_p",   "  lda #>_L2",
      "  sta f_p+1",      "  jsr f",
  };
  EXPECT_EQ(code, want);
  // The string section: the WORD strings have their own entries; the call
  // strings are shared; _L3 was drawn for the shared second call and never used.
  Lines pool = {";Constant strings (from tevix)", "", "_L1", " !raw \"HI\"", " !8 0", "_L2", " !raw \"HI\"",
                " !8 0", "_L4", " !raw \"A, (B)\"", " !8 0", "_L5", " !raw \"HI\"", " !8 0"};
  // Needed before the next step: with fewer lines than the pool has, counting back from the end
  // would go before the start of the vector, which is undefined.
  ASSERT_GE(o.lines.size(), pool.size());
  // The pool closes the output, so it is compared from the end, whatever stands in front of it.
  EXPECT_EQ(Lines(o.lines.end() - static_cast<long>(pool.size()), o.lines.end()), pool);
}

// Cutting a word to a byte is allowed but warned about, once for each parameter here. For the io
// parameter r the warning belongs to the copy in; the way back widens a byte to a word, which
// loses nothing and sets w+1 to 0.
TEST(CallTest, TruncationWarningsGoToStandardOutput) {
  auto o = CompileSourceLines(
      "BYTE b\nWORD w\n"
      "FUNC f(in:{BYTE p} out:{WORD q} io:{BYTE r})\n"
      "FEND\n"
      "f(w, b, w)");
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.out,
            "test.tvx:5: warning: CALL f: truncating word 'w' to byte parameter 'p'\n"
            "test.tvx:5: warning: CALL f: truncating word parameter 'q' to byte 'b'\n"
            "test.tvx:5: warning: CALL f: truncating word 'w' to byte parameter 'r'\n");
  // Copies keep the order of the parameters within each phase: p and r go in, then q and r come
  // out. As w is the argument for both p and r, it is read twice before the jsr.
  Lines want = {"  lda w", "  sta f_p", "  lda w",  "  sta f_r", "  jsr f", "  lda f_q",
                "  sta b", "  lda f_r", "  sta w", "  lda #0",  "  sta w+1"};
  EXPECT_EQ(LastStatementCode(o.lines), want);
  // Standard error must not carry the warnings as well.
  EXPECT_EQ(o.err.find("warning: CALL"), std::string::npos);
}

// The first cases show two ways for an unknown function to fail. With CALL, the keyword picks the
// statement and the message names the function; without it, "g()" matches no statement at all. A
// FUNC further down does not help either form. Inside an argument expression names must be
// constants, so "2+x" fails on x although x is a declared variable.
TEST(CallTest, ErrorMessages) {
  const std::string mix = kMix;  // mix is declared on line 1; the call stands on line 5
  struct Case {
    std::string src;
    const char* want;
  } cases[] = {
      {"CALL", "test.tvx:1: CALL: expected function name"},
      {"CALL g", "test.tvx:1: function \"g\" not declared"},
      {"CALL g\nFUNC g\nFEND", "test.tvx:1: function \"g\" not declared"},
      {"g()\nFUNC g\nFEND", "unhandled line (no matching command)"},
      {mix + "mix 5 $0101 total", "test.tvx:5: CALL mix: expected parentheses around arguments"},
      {mix + "mix x", "test.tvx:5: CALL mix: invalid syntax"},
      {mix + "mix ( 5", "test.tvx:5: CALL mix: invalid syntax"},
      {mix + "mix(1, 2)", "test.tvx:5: CALL mix: expected 3 arguments, got 2"},
      {mix + "mix(1, 2, total, x)", "test.tvx:5: CALL mix: expected 3 arguments, got 4"},
      {mix + "mix(300, 1, total)", "test.tvx:5: CALL mix: value 300 out of byte range for parameter \"a\""},
      {mix + "mix(5, 1, 7)", "test.tvx:5: CALL mix: cannot pass constant/expression to out/io parameter \"r\""},
      {mix + "mix(5, 1, 2+x)",
       "test.tvx:5: CALL mix arg 3 (\"2+x\"): not a valid variable or expression: term \"x\": constant \"x\" not "
       "found"},
      {"WORD CONST k = 9\n" + mix + "mix(5, 1, k)",
       "test.tvx:6: CALL mix: cannot pass constant/expression to out/io parameter \"r\""},
      {mix + "mix(@start, 1, total)", "test.tvx:5: CALL mix: cannot pass label to byte parameter"},
      {mix + "mix(5, 1, @start)", "test.tvx:5: CALL mix: cannot pass label to out/io parameter"},
      {mix + "mix(\"A\", 1, total)", "test.tvx:5: CALL mix: cannot pass string to byte parameter"},
      {mix + "mix(5, 1, \"A\")", "test.tvx:5: CALL mix: cannot pass string to out/io parameter"},
      {mix + "mix(nope, 1, total)",
       "test.tvx:5: CALL mix arg 1 (\"nope\"): not a valid variable or expression: term \"nope\": constant "
       "\"nope\" not found"},
      {mix + "mix(5, 65536, total)", "test.tvx:5: CALL mix arg 2 (\"65536\"): value 65536 out of range (0-65535)"},
  };
  // Each program stands alone, so a declaration made in one case is not visible in the next.
  for (const auto& c : cases) EXPECT_TRUE(testing::FailsWith(c.src, c.want));
}

}  // namespace
}  // namespace tvx
