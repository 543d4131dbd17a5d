// IF/ELSE/ENDIF, WHILE/WEND/BREAK, FOR/NEXT and SWITCH/CASE/DEFAULT/ENDSWITCH:
// the generated lines of whole statements and their error messages.
#include <gtest/gtest.h>

#include <sstream>

#include "commands/register.h"
#include "commands/testing.h"
#include "compiler/compiler.h"
#include "util/format.h"
#include "util/out.h"
#include "util/strings.h"

namespace tvx {
namespace {

using testing::CompileSourceLines;
using testing::FragmentCode;
using testing::LastStatementCode;
using testing::MainCode;

// Compiles source lines like CompileSourceLines, but a line
// "#PRAGMA NAME VALUE" sets a pragma for the lines after it.
std::vector<std::string> CompileWithPragmas(const std::string& source) {
  Pragma pragma;
  std::vector<Line> lines;
  std::istringstream in(source);
  std::string text;
  int no = 0;
  while (std::getline(in, text)) {
    // Directive lines are counted too, so a kept line has the number it has in source.
    ++no;
    auto words = Fields(text);
    if (!words.empty() && words[0] == "#PRAGMA") {
      pragma.AddPragma(words[1], words.size() > 2 ? words[2] : "");
      continue;
    }
    Line l = LineFromText(text, "test.tvx", no);
    l.text = text;  // untrimmed, as this test has always compiled it
    l.pragmaSetIndex = pragma.GetCurrentPragmaSetIndex();
    lines.push_back(l);
  }
  auto ctx = NewCompilerContext(pragma);
  ctx->diagnostics = DiagnosticSink::PrintTo(StdOut(), StdErr());
  Compiler compiler(*ctx);
  EXPECT_TRUE(RegisterCommands(compiler).ok());
  StringOut err;
  // The lambda bounds the life of the redirect, so it has ended before err is read.
  auto r = [&] {
    Redirect toErr(StdErr(), err);
    return compiler.Compile(lines);
  }();
  EXPECT_TRUE(r.ok()) << err.Str();
  return r.ok() ? MainCode(*r) : std::vector<std::string>{};
}

// The main code of a program that must compile, one line per element.
std::vector<std::string> Code(const std::string& source) {
  auto o = CompileSourceLines(source);
  EXPECT_TRUE(o.ok) << source << "\n" << o.err;
  return MainCode(o.lines);
}

// Splits "a\nb" into lines, for expected main code.
std::vector<std::string> L(const std::string& text) {
  // Empty text gives an empty list, which the tests below use for statements that emit nothing. A
  // final newline adds no empty element.
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// In the nested case 1000 is $03e8, so the word test compares the high byte with $03 first and the
// low byte with $e8 only when the high bytes are equal.
TEST(IfTest, IfElseEndif) {
  // IF jumps to _I1 when its condition fails. ELSE first emits the jump to a new label _I2, which
  // ends the taken branch, and then places _I1, where the failed condition arrives; ENDIF places
  // the label still open.
  EXPECT_EQ(Code("BYTE a\nBYTE b\nIF a = b\nELSE\nENDIF"),
            L("; BYTE a\n; BYTE b\n; IF a = b\n\tlda a\n\tcmp b\n\tbne _I1\n; ELSE\n\tjmp _I2\n_I1\n; ENDIF\n_I2"));
  // Two ELSE lines: the second closes the first ELSE branch.
  EXPECT_EQ(Code("BYTE a\nIF a\nELSE\nELSE\nENDIF"),
            L("; BYTE a\n; IF a\n\tlda a\n\tbeq _I1\n; ELSE\n\tjmp _I2\n_I1\n; ELSE\n\tjmp _I3\n_I2\n; ENDIF\n_I3"));
  // Nested blocks close innermost first.
  EXPECT_EQ(Code("BYTE a\nWORD w\nIF a\nIF w >= 1000 THEN\nENDIF\nENDIF"),
            L("; BYTE a\n; WORD w\n; IF a\n\tlda a\n\tbeq _I1\n; IF w >= 1000 THEN\n\tlda w+1\n\tcmp #$03\n"
              "\tbcc _I2\n\tbne _L1\n\tlda w\n\tcmp #$e8\n\tbcc _I2\n_L1\n; ENDIF\n_I2\n; ENDIF\n_I1"));
}

TEST(IfTest, OneOperandForms) {
  // Every spelling gives the same two lines. Comparing with 0 needs no cmp, since lda already sets
  // the zero flag; the keyword and THEN are accepted in either case.
  for (const char* form : {"IF a", "IF a THEN", "IF a then", "IF a != 0", "IF a <> 0 THEN", "if a"}) {
    EXPECT_EQ(FragmentCode(std::string("BYTE a\n") + form, "ENDIF"), L("\tlda a\n\tbeq _I1")) << form;
  }
  // Constant conditions fold.
  EXPECT_EQ(FragmentCode("BYTE CONST k = 3\nIF k = 3", "ENDIF"), L(""));
  // A lone literal is tested for being nonzero, so 0 never holds and one jmp replaces the test.
  EXPECT_EQ(FragmentCode("IF 0", "ENDIF"), L("\tjmp _I1"));
}

TEST(IfTest, LongJumpFromThePragmaOfTheLine) {
  EXPECT_EQ(CompileWithPragmas("BYTE a\n#PRAGMA _P_USE_LONG_JUMP 1\nIF a = 5\n#PRAGMA _P_USE_LONG_JUMP 0\n"
                               "IF a = 5\nENDIF\nENDIF"),
            L("; BYTE a\n; IF a = 5\n\tlda a\n\tcmp #$05\n\tbeq _L1\n\tjmp _I1\n_L1\n"
              "; IF a = 5\n\tlda a\n\tcmp #$05\n\tbne _I2\n; ENDIF\n_I2\n; ENDIF\n_I1"));
  // Unlike the text 0 above, these values leave long jumps switched on.
  for (const char* value : {"yes", "00", "off"}) {
    auto code = CompileWithPragmas(std::string("BYTE a\n#PRAGMA _P_USE_LONG_JUMP ") + value + "\nIF a\nENDIF");
    // Element 3 follows two source echoes and lda a; the short form would have "beq _I1" there.
    EXPECT_EQ(code[3], "\tbne _L1") << value;
  }
}

TEST(WhileTest, LoopsAndBreak) {
  // a < 10 leaves the loop on carry set: with a = 9, cmp #$0a clears carry and the body runs; with
  // a = 10 it sets carry and bcs takes the exit.
  EXPECT_EQ(Code("BYTE a\nWHILE a < 10\nBREAK\nWEND"),
            L("; BYTE a\n; WHILE a < 10\n_LOOPSTART1\n\tlda a\n\tcmp #$0a\n\tbcs _LOOPEND1\n; BREAK\n"
              "\tjmp _LOOPEND1\n; WEND\n\tjmp _LOOPSTART1\n_LOOPEND1"));
  EXPECT_EQ(FragmentCode("BYTE a\nWHILE a DO", "WEND"), L("_LOOPSTART1\n\tlda a\n\tbeq _LOOPEND1"));
  // A condition that folds to true emits just the start label, and the jump of WEND makes the loop
  // endless; one that folds to false jumps to the end label from the top.
  EXPECT_EQ(FragmentCode("WHILE 1", "WEND"), L("_LOOPSTART1"));
  EXPECT_EQ(FragmentCode("WHILE 0", "WEND"), L("_LOOPSTART1\n\tjmp _LOOPEND1"));
  // A nonzero high byte already proves the word nonzero, so bne hops over the low-byte test to
  // _L1.
  EXPECT_EQ(FragmentCode("WORD w\nWHILE w DO", "WEND"),
            L("_LOOPSTART1\n\tlda w+1\n\tbne _L1\n\tlda w\n\tbeq _LOOPEND1\n_L1"));
  // BREAK leaves the innermost loop of either kind, also from inside an IF.
  auto code = Code("BYTE a\nBYTE i\nWHILE a\nFOR i = 0 TO 9\nIF a\nBREAK\nENDIF\nNEXT\nBREAK\nBREAK\nWEND");
  std::vector<std::string> breaks;
  for (size_t k = 0; k + 1 < code.size(); ++k) {
    if (code[k] == "; BREAK") breaks.push_back(code[k + 1]);
  }
  // The WHILE has the labels numbered 1, the FOR those numbered 2. After NEXT has closed the FOR,
  // the second and third BREAK go to _LOOPEND1.
  EXPECT_EQ(breaks, L("\tjmp _LOOPEND2\n\tjmp _LOOPEND1\n\tjmp _LOOPEND1"));
}

// The entry test stands before the start label and runs once; NEXT emits the end test. Literal
// bounds fold the entry test, to nothing for 1 TO 1000 and to a jump for 5 TO 3, where b has
// already been set to 5. In i TO 10 the test loads 10 and compares i, so i = 10 leaves carry set
// and still runs the body, while i = 11 clears it and skips.
TEST(ForTest, GeneratedLines) {
  // NEXT compares before it increments. The end 1000 is $03e8: i = $02e8 matches in the low byte,
  // differs in the high byte and goes on to +; at $03e8 both match and beq leaves. The increment
  // raises i+1 only when i wraps to 0, which bne to _L1 tests.
  EXPECT_EQ(Code("WORD i\nFOR i = 1 TO 1000\nNEXT"),
            L("; WORD i\n; FOR i = 1 TO 1000\n\tlda #$01\n\tsta i\n\tlda #$00\n\tsta i+1\n_LOOPSTART1\n; NEXT\n"
              "\tlda i\n\tcmp #$e8\n\tbne +\n\tlda i+1\n\tcmp #$03\n\tbeq _LOOPEND1\n+\n\tinc i\n\tbne _L1\n"
              "\tinc i+1\n_L1\n\tjmp _LOOPSTART1\n_LOOPEND1"));
  // Testing before the increment is what lets a byte loop end at 255: at b = 255 beq leaves,
  // whereas incrementing first would wrap b to 0 before the test.
  EXPECT_EQ(Code("BYTE b\nFOR b = 0 TO 255\nNEXT"),
            L("; BYTE b\n; FOR b = 0 TO 255\n\tlda #$00\n\tsta b\n_LOOPSTART1\n; NEXT\n\tlda b\n\tcmp #$ff\n"
              "\tbeq _LOOPEND1\n\tinc b\n\tjmp _LOOPSTART1\n_LOOPEND1"));
  // start > end: the folded entry test jumps over the loop.
  EXPECT_EQ(FragmentCode("BYTE b\nFOR b = 5 TO 3", "NEXT"),
            L("\tlda #$05\n\tsta b\n\tjmp _LOOPEND1\n_LOOPSTART1"));
  // The variable as its own start: no assignment, a real entry test.
  EXPECT_EQ(FragmentCode("BYTE i\nFOR i = i TO 10", "NEXT"),
            L("\tlda #$0a\n\tcmp i\n\tbcc _LOOPEND1\n_LOOPSTART1"));
  // A word loop over variables: byte start, word end, then a byte end.
  EXPECT_EQ(Code("BYTE n\nWORD m\nWORD w\nFOR w = n TO m\nNEXT\nFOR w = 0 TO n\nNEXT"),
            L("; BYTE n\n; WORD m\n; WORD w\n; FOR w = n TO m\n\tlda n\n\tsta w\n\tlda #0\n\tsta w+1\n"
              "\tlda m+1\n\tbne _L1\n\tlda m\n\tcmp n\n\tbcc _LOOPEND1\n_L1\n_LOOPSTART1\n; NEXT\n"
              "\tlda w\n\tcmp m\n\tbne +\n\tlda w+1\n\tcmp m+1\n\tbeq _LOOPEND1\n+\n\tinc w\n\tbne _L2\n"
              "\tinc w+1\n_L2\n\tjmp _LOOPSTART1\n_LOOPEND1\n"
              "; FOR w = 0 TO n\n\tlda #$00\n\tsta w\n\tsta w+1\n\tlda n\n\tcmp #$00\n\tbcc _LOOPEND2\n"
              "_LOOPSTART2\n; NEXT\n\tlda w\n\tcmp n\n\tbne +\n\tlda w+1\n\tcmp #$00\n\tbeq _LOOPEND2\n+\n"
              "\tinc w\n\tbne _L3\n\tinc w+1\n_L3\n\tjmp _LOOPSTART2\n_LOOPEND2"));
  // A byte variable against a word end compares the low byte only.
  EXPECT_EQ(LastStatementCode(CompileSourceLines("BYTE b\nWORD e\nFOR b = 0 TO e\nNEXT").lines),
            L("\tlda b\n\tcmp e\n\tbeq _LOOPEND1\n\tinc b\n\tjmp _LOOPSTART1\n_LOOPEND1"));
}

TEST(ForTest, LongFormIsTheOneOfTheForLine) {
  EXPECT_EQ(CompileWithPragmas("BYTE x\nBYTE b\n#PRAGMA _P_USE_LONG_JUMP 1\nFOR b = x TO 10\n"
                               "#PRAGMA _P_USE_LONG_JUMP 0\nNEXT"),
            L("; BYTE x\n; BYTE b\n; FOR b = x TO 10\n\tlda x\n\tsta b\n\tlda #$0a\n\tcmp x\n\tbcs _L1\n"
              "\tjmp _LOOPEND1\n_L1\n_LOOPSTART1\n; NEXT\n\tlda b\n\tcmp #$0a\n\tbne _L2\n\tjmp _LOOPEND1\n_L2\n"
              "\tinc b\n\tjmp _LOOPSTART1\n_LOOPEND1"));
  // Either byte may show that the end is not reached, so both bne lines go to _L1, where the short
  // form uses the anonymous label +. Both bytes of the start are 0, so one lda serves both stores.
  EXPECT_EQ(CompileWithPragmas("#PRAGMA _P_USE_LONG_JUMP 1\nWORD i\nFOR i = 0 TO 1000\nNEXT"),
            L("; WORD i\n; FOR i = 0 TO 1000\n\tlda #$00\n\tsta i\n\tsta i+1\n_LOOPSTART1\n; NEXT\n"
              "\tlda i\n\tcmp #$e8\n\tbne _L1\n\tlda i+1\n\tcmp #$03\n\tbne _L1\n\tjmp _LOOPEND1\n_L1\n"
              "\tinc i\n\tbne _L2\n\tinc i+1\n_L2\n\tjmp _LOOPSTART1\n_LOOPEND1"));
}

TEST(ForTest, WordOperandsWithAByteVariableWarn) {
  auto o = CompileSourceLines("BYTE b\nWORD w\nFOR b = w TO 10\nNEXT\nFOR b = 0 TO w\nNEXT");
  // A word variable gives a warning and the compile succeeds, whereas a literal that does not fit,
  // such as the end value 300, is an error in the table of ControlTest.
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_NE(o.err.find("test.tvx:3: warning: BYTE loop variable with WORD start value truncates to low byte\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("test.tvx:5: warning: BYTE loop variable with WORD end value may cause infinite loop\n"),
            std::string::npos)
      << o.err;
}

// The constant k = 2 shows folding: CASE 1 becomes a jump to _SKIPCASE1, CASE 2 adds no test, and
// CASE 3 becomes a jump to _SKIPCASE3. The exits through _L1 stay.
TEST(SwitchTest, GeneratedLines) {
  // SWITCH emits no code of its own; each CASE loads b again. The second CASE first emits the jump
  // to the end label _L1, which keeps the body before it from running on, and then places the
  // previous skip label. With b = 2 the first bne goes to _SKIPCASE1 and the second test holds.
  EXPECT_EQ(Code("BYTE b\nSWITCH b\nCASE 1\nCASE 2\nDEFAULT\nENDSWITCH"),
            L("; BYTE b\n; SWITCH b\n; CASE 1\n\tlda b\n\tcmp #$01\n\tbne _SKIPCASE1\n; CASE 2\n\tjmp _L1\n"
              "_SKIPCASE1\n\tlda b\n\tcmp #$02\n\tbne _SKIPCASE2\n; DEFAULT\n\tjmp _L1\n_SKIPCASE2\n; ENDSWITCH\n_L1"));
  // Without DEFAULT the last skip label is still open, and ENDSWITCH places it just before the end
  // label, so a value that matches no CASE arrives there.
  EXPECT_EQ(LastStatementCode(CompileSourceLines("BYTE b\nSWITCH b\nCASE 1\nCASE 2\nENDSWITCH").lines),
            L("_SKIPCASE2\n_L1"));
  EXPECT_EQ(Code("SWITCH 1\nDEFAULT\nENDSWITCH\nSWITCH 2\nENDSWITCH"),
            L("; SWITCH 1\n; DEFAULT\n; ENDSWITCH\n_L1\n; SWITCH 2\n; ENDSWITCH\n_L2"));
  EXPECT_EQ(FragmentCode("BYTE b\nSWITCH b\nCASE 0", "ENDSWITCH"), L("\tlda b\n\tbne _SKIPCASE1"));
  // A constant operand folds every test.
  EXPECT_EQ(Code("BYTE CONST k = 2\nSWITCH k\nCASE 1\nCASE 2\nCASE 3\nENDSWITCH"),
            L("; BYTE CONST k = 2\n; SWITCH k\n; CASE 1\n\tjmp _SKIPCASE1\n; CASE 2\n\tjmp _L1\n_SKIPCASE1\n"
              "; CASE 3\n\tjmp _L1\n_SKIPCASE2\n\tjmp _SKIPCASE3\n; ENDSWITCH\n_SKIPCASE3\n_L1"));
  // A variable as CASE value, and a word operand with a value above 255.
  EXPECT_EQ(FragmentCode("WORD w\nBYTE x\nSWITCH w\nCASE x", "ENDSWITCH"),
            L("\tlda w+1\n\tbne _SKIPCASE1\n\tlda w\n\tcmp x\n\tbne _SKIPCASE1"));
  EXPECT_EQ(FragmentCode("WORD w\nSWITCH w\nCASE 300", "ENDSWITCH"),
            L("\tlda w\n\tcmp #$2c\n\tbne _SKIPCASE1\n\tlda w+1\n\tcmp #$01\n\tbne _SKIPCASE1"));
  // The declared kind of a constant counts: a WORD constant accepts CASE 300, while the bare
  // literal in SWITCH 300 is held to the byte range and is rejected in ControlTest.
  EXPECT_TRUE(CompileSourceLines("WORD CONST k = 300\nSWITCH k\nCASE 300\nENDSWITCH").ok);
}

// In the long case _L1 is the end label of the SWITCH, so the label that hops over the jmp is _L2.
TEST(SwitchTest, NestedAndLong) {
  // Inner and outer SWITCH share both counters: the inner one ends at _L2 and uses _SKIPCASE2, so
  // the next outer CASE gets _SKIPCASE3. CASE 3 still places _SKIPCASE1, since the inner labels
  // are gone by then.
  EXPECT_EQ(Code("BYTE a\nBYTE b\nSWITCH a\nCASE 1\nSWITCH b\nCASE 2\nENDSWITCH\nCASE 3\nENDSWITCH"),
            L("; BYTE a\n; BYTE b\n; SWITCH a\n; CASE 1\n\tlda a\n\tcmp #$01\n\tbne _SKIPCASE1\n; SWITCH b\n"
              "; CASE 2\n\tlda b\n\tcmp #$02\n\tbne _SKIPCASE2\n; ENDSWITCH\n_SKIPCASE2\n_L2\n; CASE 3\n\tjmp _L1\n"
              "_SKIPCASE1\n\tlda a\n\tcmp #$03\n\tbne _SKIPCASE3\n; ENDSWITCH\n_SKIPCASE3\n_L1"));
  // Every CASE takes the long form of its SWITCH line.
  EXPECT_EQ(CompileWithPragmas("BYTE b\n#PRAGMA _P_USE_LONG_JUMP 1\nSWITCH b\n#PRAGMA _P_USE_LONG_JUMP 0\n"
                               "CASE 1\nENDSWITCH"),
            L("; BYTE b\n; SWITCH b\n; CASE 1\n\tlda b\n\tcmp #$01\n\tbeq _L2\n\tjmp _SKIPCASE1\n_L2\n"
              "; ENDSWITCH\n_SKIPCASE1\n_L1"));
}

TEST(ControlTest, ErrorMessages) {
  // Word counts in the messages include the keyword, so a lone IF has 1. An unknown operator is
  // reported only once the operands have parsed.
  struct Case {
    const char* src;
    const char* want;
  } cases[] = {
      {"IF", "IF: expected at least 2 parameters, got 1"},
      {"IF zz", "IF: param1: not a valid variable or expression: term \"zz\": constant \"zz\" not found"},
      {"BYTE a\nIF a b", "IF: expected 2, 3, 4, or 5 parameters, got 3"},
      {"BYTE a\nIF a = 1 DO", "IF: expected THEN when 5 parameters, got DO"},
      {"BYTE a\nIF a = 1 THEN now", "IF: expected 2, 3, 4, or 5 parameters, got 6"},
      {"BYTE a\nIF a = 70000", "IF: param2: value 70000 out of range (0-65535)"},
      {"BYTE a\nIF a => 1", "IF: unsupported operator \"=>\""},
      {"ELSE", "ELSE: not inside IF block"},
      {"BYTE a\nIF a\nELSE x", "ELSE: expected 1 parameter, got 2"},
      {"ENDIF", "ENDIF: not inside IF block"},
      {"BYTE a\nIF a\nENDIF x", "ENDIF: expected 1 parameter, got 2"},
      {"BYTE a\nIF a\nENDIF\nENDIF", "ENDIF: not inside IF block"},
      {"WHILE", "WHILE: expected at least 2 parameters, got 1"},
      {"WHILE 1-2", "WHILE: param1: value -1 out of range (0-65535)"},
      {"BYTE a\nWHILE a = 1 THEN", "WHILE: expected DO when 5 parameters, got THEN"},
      {"BYTE a\nWHILE a THEN", "WHILE: expected 2, 3, 4, or 5 parameters, got 3"},
      {"BYTE a\nWHILE a = q", "WHILE: param2: not a valid variable or expression: term \"q\": constant \"q\" not found"},
      {"BYTE a\nWHILE a ~ 1", "WHILE: unsupported operator \"~\""},
      {"WEND", "WEND: not inside WHILE loop"},
      {"WHILE 1\nWEND 1", "WEND: expected 1 parameter, got 2"},
      {"BREAK", "BREAK: not inside WHILE loop"},
      {"WHILE 1\nBREAK now", "BREAK: expected 1 parameter, got 2"},
      {"BYTE b\nFOR b = 0 TO", "FOR: expected 5 parameters (FOR var = start TO end), got 4"},
      {"BYTE b\nFOR b := 0 TO 5", "FOR: expected '=' at position 3, got \":=\""},
      {"FOR q = 0 TO 5", "FOR: unknown variable \"q\""},
      {"BYTE CONST k = 1\nFOR k = 0 TO 5", "FOR: cannot use constant \"k\" as loop variable"},
      {"BYTE b\nFOR b = zz TO 5",
       "FOR: start value: not a valid variable or expression: term \"zz\": constant \"zz\" not found"},
      {"BYTE b\nFOR b = 10 DOWNTO 1", "FOR: expected 'TO' at position 5, got \"DOWNTO\" (DOWNTO is not supported)"},
      {"BYTE b\nFOR b = 0 TO 65536", "FOR: end value: value 65536 out of range (0-65535)"},
      {"BYTE b\nFOR b = 256 TO 300", "FOR: BYTE variable cannot start at literal 256 (max 255)"},
      {"BYTE b\nFOR b = 0 TO 300", "FOR: BYTE variable cannot loop to literal 300 (max 255)"},
      {"WORD CONST big = 256\nBYTE b\nFOR b = 0 TO big", "FOR: BYTE variable cannot loop to literal 256 (max 255)"},
      {"NEXT", "NEXT: not inside FOR loop"},
      {"WHILE 1\nNEXT",
       "NEXT: not inside FOR loop: the innermost open loop is the WHILE at test.tvx:1 (WHILE 1), closed by WEND"},
      {"BYTE i\nFOR i = 0 TO 5\nNEXT i", "NEXT: expected 1 parameter, got 2"},
      {"BYTE i\nFOR i = 0 TO 5\nWHILE 1\nNEXT",
       "NEXT: loop stack mismatch: the innermost open loop is the WHILE at test.tvx:3 (WHILE 1), closed by WEND"},
      // WEND must not close a FOR loop (it would take the FOR's labels).
      {"BYTE i\nFOR i = 0 TO 5\n  WEND",
       "WEND: loop stack mismatch: the innermost open loop is the FOR at test.tvx:2 (FOR i = 0 TO 5), closed by NEXT"},
      {"BYTE i\nWHILE 1\nFOR i = 0 TO 5\nWEND",
       "WEND: loop stack mismatch: the innermost open loop is the FOR at test.tvx:3 (FOR i = 0 TO 5), closed by NEXT"},
      // A lone FEND would emit a return nobody asked for.
      {"FEND", "FEND: not inside FUNC block"},
      {"FUNC f\nFEND\nFEND", "FEND: not inside FUNC block"},
      {"SWITCH", "SWITCH: expected 2 parameters (SWITCH <variable>), got 1"},
      {"SWITCH 1 2", "SWITCH: expected 2 parameters (SWITCH <variable>), got 3"},
      {"SWITCH zz", "SWITCH: not a valid variable or expression: term \"zz\": constant \"zz\" not found"},
      {"CASE 1", "CASE: not inside a SWITCH statement"},
      {"SWITCH 1\nCASE", "CASE: expected 2 parameters (CASE <value>), got 1"},
      {"SWITCH 1\nCASE zz", "CASE: not a valid variable or expression: term \"zz\": constant \"zz\" not found"},
      {"BYTE b\nSWITCH b\nCASE 300", "CASE: literal value 300 will never match BYTE variable 'b' (valid range: 0-255)"},
      {"SWITCH 5\nCASE 300", "CASE: constant value 300 exceeds BYTE range (0-255)"},
      {"SWITCH 300\nCASE 300", "CASE: constant value 300 exceeds BYTE range (0-255)"},
      {"BYTE CONST k = 3\nSWITCH k\nCASE 256", "CASE: constant value 256 exceeds BYTE range (0-255)"},
      {"BYTE b\nSWITCH b\nDEFAULT\nCASE 1", "CASE: cannot have CASE after DEFAULT"},
      {"DEFAULT", "DEFAULT: not inside a SWITCH statement"},
      {"SWITCH 1\nDEFAULT x", "DEFAULT: expected 1 parameter (DEFAULT), got 2"},
      {"SWITCH 1\nDEFAULT\nDEFAULT", "DEFAULT: multiple DEFAULT statements in same SWITCH"},
      {"ENDSWITCH", "ENDSWITCH: not inside a SWITCH statement"},
      {"SWITCH 1\nENDSWITCH 1", "ENDSWITCH: expected 1 parameter (ENDSWITCH), got 2"},
      {"SWITCH 1\nENDSWITCH\nENDSWITCH", "ENDSWITCH: not inside a SWITCH statement"},
  };
  for (const auto& c : cases) EXPECT_TRUE(testing::FailsWith(c.src, c.want));
}

// Blocks still open after the last line: each one is an error at its
// opening line, innermost first; a block closed in between is not named.
TEST(ControlTest, OpenBlocksAtTheEnd) {
  // errors lists the expected reports in the order they are printed, which is innermost block
  // first, not by ascending line number.
  struct Case {
    const char* src;
    std::vector<std::pair<const char*, int>> errors;  // opening keyword's message, line
  } cases[] = {
      {"BYTE a\nIF a", {{"IF: block not closed: ENDIF expected", 2}}},
      {"BYTE a\nIF a\nELSE", {{"IF: block not closed: ENDIF expected", 2}}},
      {"WHILE 1\nBREAK", {{"WHILE: block not closed: WEND expected", 1}}},
      {"BYTE i\nFOR i = 0 TO 5", {{"FOR: block not closed: NEXT expected", 2}}},
      {"BYTE b\nSWITCH b\nCASE 1\nDEFAULT", {{"SWITCH: block not closed: ENDSWITCH expected", 2}}},
      {"FUNC f\nFUNC g", {{"FUNC: block not closed: FEND expected", 2}, {"FUNC: block not closed: FEND expected", 1}}},
      {"BYTE a\nBYTE i\nFUNC f\nFOR i = 0 TO 5\nIF a\nWHILE 1\nWEND\nSWITCH a\nENDSWITCH",
       {{"IF: block not closed: ENDIF expected", 5},
        {"FOR: block not closed: NEXT expected", 4},
        {"FUNC: block not closed: FEND expected", 3}}},
      // ENDIF closes the innermost IF even across a loop opened after it.
      {"BYTE a\nIF a\nWHILE 1\nENDIF", {{"WHILE: block not closed: WEND expected", 3}}},
  };
  for (const auto& c : cases) {
    auto o = CompileSourceLines(c.src);
    ASSERT_FALSE(o.ok) << c.src;
    EXPECT_EQ(o.error, "compilation failed") << c.src;
    std::string want;
    // Each search starts after the previous hit, so entries in the wrong order fail even if all of
    // them are present.
    size_t pos = 0;
    for (const auto& [message, line] : c.errors) {
      std::string entry =
          Sprintf("\nError: %s before the end of the program\n  --> test.tvx:%d\n\n", message, line);
      size_t at = o.err.find(entry, pos);
      EXPECT_NE(at, std::string::npos) << c.src << "\nwant " << entry << "\nafter " << pos << " in\n" << o.err;
      // On a miss pos stays put; npos plus a length would wrap and spoil the searches for the
      // remaining entries.
      if (at != std::string::npos) pos = at + entry.size();
    }
    // One error per open block, no more.
    size_t count = 0;
    // Counting the headers catches reports the list does not name, such as one for the WHILE or
    // SWITCH that was closed before the end.
    for (size_t at = o.err.find("\nError: "); at != std::string::npos; at = o.err.find("\nError: ", at + 1)) ++count;
    EXPECT_EQ(count, c.errors.size()) << c.src << "\n" << o.err;
  }
  // The whole report of one open block: the form of every statement error.
  EXPECT_EQ(CompileSourceLines("BYTE a\nIF a").err,
            "\nError: IF: block not closed: ENDIF expected before the end of the program\n"
            "  --> test.tvx:2\n\n"
            "   1 | BYTE a\n"
            ">> 2 | IF a\n\n");
}

}  // namespace
}  // namespace tvx
