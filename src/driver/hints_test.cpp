// The mistakes a newcomer from another BASIC, from C or from assembler makes
// first, compiled by the real tevix: each program's whole standard error,
// with the hint or warning that follows the message.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "driver/process.h"
#include "driver/test_util.h"

namespace tvx {
namespace {

using testing::RunOutput;
using testing::TempDir;
using testing::WriteFile;

struct Case {
  std::string name;
  std::string source;
  int code;
  std::string err;  // standard error, the program's directory as DIR
};

RunOutput Compile(const TempDir& dir, const std::string& source) {
  WriteFile(dir / "prog.tvx", source);
  return testing::RunProgramCaptured(TEVIX_BINARY, {"compile", "-i", "prog.tvx", "-o", "prog.asm"}, dir.Path());
}

void Check(const Case& c) {
  TempDir dir;
  RunOutput r = Compile(dir, c.source);
  EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
  EXPECT_EQ(std::regex_replace(r.err, std::regex(dir.Path()), "DIR"), c.err) << c.name;
}

// The error context as the compiler prints it for a one-file program:
// the failing line is number `no` of `lines`, the caret under column `col`.
std::string Context(const std::string& message, const std::vector<std::string>& lines, int no, int col,
                    const std::string& hint) {
  std::string out = "\nError: " + message + "\n  --> DIR/prog.tvx:" + std::to_string(no) + "\n\n";
  const int from = std::max(1, no - 3), to = std::min(static_cast<int>(lines.size()) + 1, no + 3);
  for (int k = from; k <= to; ++k) {
    const std::string text = k <= static_cast<int>(lines.size()) ? lines[static_cast<size_t>(k - 1)] : "";
    out += (k == no ? ">> " : "   ") + std::to_string(k) + " | " + text + "\n";
    if (k == no && col > 0) {
      // Tabs before the caret stay tabs, so that it lines up.
      std::string pad;
      for (size_t i = 0; i + 1 < static_cast<size_t>(col); ++i) pad += i < text.size() && text[i] == '\t' ? '\t' : ' ';
      out += "     | " + pad + "^\n";
    }
  }
  if (!hint.empty()) out += "hint: " + hint + "\n";
  return out + "\nError: compilation failed: compilation failed\n";
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> lines;
  int no;   // the failing line
  int col;  // the caret's column, 0 for none
  std::string message;
  std::string hint;
};

void CheckError(const ErrorCase& c) {
  std::string source;
  for (const auto& l : c.lines) source += l + "\n";
  Check({c.name, source, 1, Context(c.message, c.lines, c.no, c.col, c.hint)});
}

const std::string kUnhandled = "unhandled line (no matching command)";

// Words of other BASICs and of C, misspelt keywords, operators the short
// form has no statement for.
TEST(HintsTest, StatementsNoHandlerTakes) {
  const ErrorCase cases[] = {
      {"PRINT", {"PRINT \"HELLO\""}, 1, 1, kUnhandled,
       "there is no PRINT statement: lib_cbmio_print(\"TEXT\") prints a text, after #INCLUDE <cbmiolib.tvx>"},
      {"END IF", {"BYTE a", "IF a = 1", "END IF"}, 3, 1, kUnhandled, "END IF is written ENDIF"},
      {"ENDWHILE", {"BYTE a", "WHILE a = 1", "ENDWHILE"}, 3, 1, kUnhandled, "a WHILE loop ends with WEND"},
      {"REM", {"REM hello"}, 1, 1, kUnhandled, "a comment starts with //"},
      {"DIM", {"DIM a(10)"}, 1, 1, kUnhandled,
       "there are no arrays: declare variables with BYTE or WORD, and reach a table in memory with PEEK and POKE"},
      {"POKE with a comma", {"POKE 53280, 0"}, 1, 1, kUnhandled, "write POKE 53280 WITH 0"},
      {"C compound assignment", {"BYTE x", "x += 1"}, 2, 1, kUnhandled, "there is no +=: write x = x + 1"},
      {"C declaration", {"int x = 0"}, 1, 1, kUnhandled,
       "variables are declared with BYTE (8 bits) or WORD (16 bits): BYTE x = 0"},
      {"misspelt WHILE", {"BYTE a", "WHLIE a = 1", "WEND"}, 2, 1, kUnhandled, "did you mean WHILE?"},
      {"misspelt lower-case keyword", {"BYTE a", "incc a"}, 2, 1, kUnhandled, "did you mean INC?"},
      {"nothing near", {"BYTE x", "FROBNICATE x"}, 2, 1, kUnhandled, ""},
      {"multiply", {"WORD w", "w = w * 2"}, 2, 7, kUnhandled,
       "multiply with lib_multdiv_mult(w, 2) after #INCLUDE <multdivlib.tvx> (the product replaces w), or shift: "
       "w = w << 1"},
      {"divide", {"WORD w", "WORD v", "v = w / 3"}, 3, 7, kUnhandled,
       "divide with lib_multdiv_div(w, 3) after #INCLUDE <multdivlib.tvx> (the quotient replaces w)"},
      {"remainder", {"BYTE b", "b = b % 8"}, 2, 7, kUnhandled,
       "lib_multdiv_divmod(b, 8, rest) after #INCLUDE <multdivlib.tvx> leaves the remainder in rest, or mask: "
       "b = b & 7"},
      {"NEXT with its variable", {"BYTE a", "FOR a = 1 TO 5", "NEXT a"}, 3, 6, "NEXT: expected 1 parameter, got 2",
       "NEXT closes the innermost FOR loop and names no variable: write NEXT alone"},
  };
  for (const auto& c : cases) CheckError(c);
}

// Unknown variables, names in expressions and functions: the nearest
// declared name in scope, nothing when none is near.
TEST(HintsTest, UnknownNames) {
  const ErrorCase cases[] = {
      {"LET target", {"WORD count", "cont = 5"}, 2, 1, "LET: unknown variable \"cont\"", "did you mean count?"},
      {"keyword LET", {"WORD count", "LET coutn = 5"}, 2, 5, "LET: unknown variable \"coutn\"", "did you mean count?"},
      {"name in an expression", {"WORD count", "BYTE b", "b = cont + 1"}, 3, 5,
       "ADD: param1: not a valid variable or expression: term \"cont\": constant \"cont\" not found",
       "did you mean count?"},
      {"source of LET", {"BYTE CONST LIMIT = 10", "BYTE b", "b = LIMT"}, 3, 5,
       "LET: source: not a valid variable or expression: term \"LIMT\": constant \"LIMT\" not found",
       "did you mean LIMIT?"},
      {"local of a function", {"FUNC f", "BYTE total", "totl++", "FEND"}, 3, 1,
       "INC: unknown variable \"totl\"", "did you mean total?"},
      {"local of another function is out of scope", {"FUNC f", "BYTE total", "FEND", "FUNC g", "totl = 1", "FEND"},
       5, 1, "LET: unknown variable \"totl\"", ""},
      {"misspelt function", {"FUNC draw", "FEND", "drwa()"}, 3, 1, kUnhandled, "did you mean draw?"},
      {"nothing near", {"WORD count", "speed = 5"}, 2, 1, "LET: unknown variable \"speed\"", ""},
  };
  for (const auto& c : cases) CheckError(c);

  // The block's closing line makes no line of its own, so it is not shown.
  Check({"misspelt macro", "SCRIPT MACRO fill(n)\nprint(\"\\tnop\")\nENDSCRIPT\n@fil(3)\n@zzzzz(1)\n", 1,
         "\nError: macro fil: undefined macro: fil\n  --> DIR/prog.tvx:4\n\n   1 | SCRIPT MACRO fill(n)\n"
         "   2 | print(\"\\tnop\")\n>> 4 | @fil(3)\n   5 | @zzzzz(1)\n   6 | \nhint: did you mean @fill?\n\n"
         "Error: compilation failed: compilation failed\n"});
}

// The caret under the offending term of an expression, whichever statement
// holds it, and under the operator that lacks a term; none where the line
// as written differs from what the statement saw before the word, or where
// the term stands twice.
TEST(HintsTest, TermsInExpressions) {
  const std::string notFound = "not a valid variable or expression: term \"cont\": constant \"cont\" not found";
  const ErrorCase cases[] = {
      {"second operand", {"WORD count", "BYTE b", "b = count + cont"}, 3, 13, "ADD: param2: " + notFound,
       "did you mean count?"},
      {"IF comparison", {"BYTE count", "IF count = cont", "ENDIF"}, 2, 12, "IF: param2: " + notFound,
       "did you mean count?"},
      {"WHILE comparison", {"BYTE count", "WHILE cont < 10", "WEND"}, 2, 7, "WHILE: param1: " + notFound,
       "did you mean count?"},
      {"FOR bound", {"BYTE count", "BYTE i", "FOR i = 1 TO cont", "NEXT"}, 3, 14, "FOR: end value: " + notFound,
       "did you mean count?"},
      {"POKE address", {"WORD count", "POKE cont WITH 1"}, 2, 6, "POKE: invalid address: " + notFound,
       "did you mean count?"},
      {"PEEK address", {"WORD count", "BYTE b", "b = PEEK cont"}, 3, 10, "PEEK: invalid address: " + notFound,
       "did you mean count?"},
      {"term after a constant", {"BYTE CONST BASE = 2", "BYTE count", "BYTE b", "b = BASE+cont"}, 4, 10,
       "LET: source: not a valid variable or expression: term \"cont\": constant \"cont\" not found",
       "did you mean count?"},
      {"indented, after a tab", {"BYTE count", "\tcount = cont"}, 2, 10, "LET: source: " + notFound,
       "did you mean count?"},
      {"two operators", {"BYTE b", "b = 1++2"}, 2, 7,
       "LET: source: not a valid variable or expression: mismatched operators and terms", ""},
      {"operator at the end", {"BYTE b", "IF b = 1+", "ENDIF"}, 2, 9,
       "IF: param2: not a valid variable or expression: mismatched operators and terms", ""},
      {"value out of range", {"WORD w", "w = 70000"}, 2, 5, "LET: source: value 70000 out of range (0-65535)", ""},
      {"the same term twice", {"BYTE count", "BYTE b", "b = cont + cont"}, 3, 0, "ADD: param1: " + notFound,
       "did you mean count?"},
  };
  for (const auto& c : cases) CheckError(c);

  // A call's argument; the message names its place itself.
  Check({"call argument", "FUNC f ( {BYTE x} )\nFEND\nBYTE count\nf(cont)\n", 1,
         "\nError: DIR/prog.tvx:4: CALL f arg 1 (\"cont\"): " + notFound +
             "\n  --> DIR/prog.tvx:4\n\n   1 | FUNC f ( {BYTE x} )\n   2 | FEND\n   3 | BYTE count\n>> 4 | f(cont)\n"
             "     |   ^\n   5 | \nhint: did you mean count?\n\nError: compilation failed: compilation failed\n"});
  // A define substituted before the term moves it: the line shown is the
  // substituted one, the editor's is not, so no caret. After the term it
  // changes nothing before it, and a comment cut off changes nothing.
  Check({"define before the term", "#DEFINE TEN 10\nBYTE count\nBYTE b\nb = TEN + cont\n", 1,
         "\nError: ADD: param2: " + notFound +
             "\n  --> DIR/prog.tvx:4\n\n   2 | BYTE count\n   3 | BYTE b\n>> 4 | b = 10 + cont\n   5 | \n"
             "hint: did you mean count?\n\nError: compilation failed: compilation failed\n"});
  Check({"define after the term", "#DEFINE TEN 10\nBYTE count\nBYTE b\nb = cont + TEN // sum\n", 1,
         "\nError: ADD: param1: " + notFound +
             "\n  --> DIR/prog.tvx:4\n\n   2 | BYTE count\n   3 | BYTE b\n>> 4 | b = cont + 10\n     |     ^\n"
             "   5 | \nhint: did you mean count?\n\nError: compilation failed: compilation failed\n"});
}

// Names only the assembler finds missing: built with ACME, its message at
// the source line gets the nearest name the program defines for it. The
// labels the compiler makes for its own code are never offered.
TEST(HintsTest, NamesTheAssemblerDoesNotKnow) {
  if (FindOnPath("acme").empty()) GTEST_SKIP() << "acme is not installed";
  const std::string failed = "Error: assembly failed: acme failed: exit status 1\n";
  auto acme = [](int asmLine, const std::string& name) {
    return "Error - File prog.asm, line " + std::to_string(asmLine) + " (Zone <untitled>): Value not defined (" +
           name + ").\n";
  };
  auto at = [](int line, const std::string& name, const std::string& text) {
    return "DIR/prog.tvx:" + std::to_string(line) + ": error: Value not defined (" + name + ").\n    " +
           std::to_string(line) + " | " + text + "\n";
  };
  const Case cases[] = {
      {"GOTO a misspelt label", "ORIGIN $c000\nLABEL loop\nGOTO lopp\n", 1,
       acme(0, "lopp") + at(3, "lopp", "GOTO lopp") + "hint: did you mean loop?\n" + failed},
      {"GOSUB a misspelt function", "ORIGIN $c000\nFUNC draw\nFEND\nGOSUB drwa\n", 1,
       "DIR/prog.tvx:2: warning: function 'draw' declared but never called\n" + acme(0, "drwa") +
           at(4, "drwa", "GOSUB drwa") + "hint: did you mean draw?\n" + failed},
      {"a variable and a label in an ASM block",
       "ORIGIN $c000\nBYTE count\ncount = 1\nASM\n\tlda |cont|\n\tjmp lopp\nloop\nENDASM\n", 1,
       acme(0, "cont") + acme(0, "lopp") + at(5, "cont", "\tlda |cont|") + "hint: did you mean count?\n" +
           at(6, "lopp", "\tjmp lopp") + "hint: did you mean loop?\n" + failed},
      {"a label the compiler made", "ORIGIN $c000\nBYTE a\nWHILE a < 3\nINC a\nWEND\nGOTO _LOOPSTRT1\n", 1,
       acme(0, "_LOOPSTRT1") + at(6, "_LOOPSTRT1", "GOTO _LOOPSTRT1") + failed},
      {"nothing near", "ORIGIN $c000\nLABEL loop\nGOTO zzqqx\n", 1,
       acme(0, "zzqqx") + at(3, "zzqqx", "GOTO zzqqx") + failed},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "prog.tvx", c.source);
    RunOutput r = testing::RunProgramCaptured(TEVIX_BINARY, {"build", "-i", "prog.tvx", "-o", "prog.prg"}, dir.Path());
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
    // The assembler file's line numbers are the compiler's business.
    std::string err = std::regex_replace(r.err, std::regex(dir.Path()), "DIR");
    err = std::regex_replace(err, std::regex("prog\\.asm, line [0-9]+"), "prog.asm, line 0");
    EXPECT_EQ(err, c.err) << c.name;
  }
}

// A library routine called without the #INCLUDE of its file.
TEST(HintsTest, LibraryRoutineWithoutItsInclude) {
  const ErrorCase cases[] = {
      {"cbmio", {"lib_cbmio_print(\"x\")"}, 1, 1, kUnhandled,
       "lib_cbmio_print is in the library: #INCLUDE <cbmiolib.tvx> brings it in"},
      {"without arguments", {"lib_cbmio_cls"}, 1, 1, kUnhandled,
       "lib_cbmio_cls is in the library: #INCLUDE <cbmiolib.tvx> brings it in"},
      {"in a folder", {"WORD w", "lib_multdiv_mult(w, 3)"}, 2, 1, kUnhandled,
       "lib_multdiv_mult is in the library: #INCLUDE <multdivlib.tvx> brings it in"},
  };
  for (const auto& c : cases) CheckError(c);
}

// Values that change on the way: the program compiles as before, with a
// warning per line, and the pragmas silence them.
TEST(HintsTest, WarningsWhereAValueChanges) {
  const Case cases[] = {
      {"constants into a BYTE",
       "BYTE a\nBYTE c\nWORD w\na = 300\nc = 200 + 100\nLET a = $1ff\na = 255\nw = 300\n"
       "#PRAGMA _P_IGNORE_TRUNCATION 1\na = 256\n",
       0,
       "DIR/prog.tvx:4: warning: LET: constant 300 does not fit in BYTE 'a'; 44 is stored\n"
       "DIR/prog.tvx:5: warning: ADD: constant 300 does not fit in BYTE 'c'; 44 is stored\n"
       "DIR/prog.tvx:6: warning: LET: constant 511 does not fit in BYTE 'a'; 255 is stored\n"},
      {"jumps into the zero page and the stack page",
       "LABEL top\nGOTO 100\nGOSUB 10\nGOTO $c000\nGOTO top\nGOTO $1ff\nGOTO $200\nORIGIN 2\n"
       "#PRAGMA _P_IGNORE_LOW_ADDRESS 1\nGOTO 100\n",
       0,
       "DIR/prog.tvx:2: warning: GOTO 100 jumps to address $0064 in the zero page or the stack page, not to a BASIC "
       "line; mark the target with LABEL name and write GOTO name\n"
       "DIR/prog.tvx:3: warning: GOSUB 10 jumps to address $000a in the zero page or the stack page, not to a BASIC "
       "line; mark the target with LABEL name and write GOSUB name\n"
       "DIR/prog.tvx:6: warning: GOTO 511 jumps to address $01ff in the zero page or the stack page, not to a BASIC "
       "line; mark the target with LABEL name and write GOTO name\n"
       "DIR/prog.tvx:8: warning: ORIGIN $0002 puts code in the zero page or the stack page; to name a place to jump "
       "to, use LABEL\n"},
  };
  for (const auto& c : cases) Check(c);
}

}  // namespace
}  // namespace tvx
