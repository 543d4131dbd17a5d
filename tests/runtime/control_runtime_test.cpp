// Control flow run in the simulator: every comparison shape against the true
// result on a table of value pairs, long jumps over bodies that a relative
// branch cannot reach, and the loop and SWITCH statements.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/run_tvx.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

constexpr const char* kStart = "#INCLUDE <c64start.tvx>\n";

// Values of byte and of word operands: the byte and sign boundaries, the
// ends of the range, and words whose high or low bytes alone differ.
const std::vector<unsigned> kByteValues = {0, 1, 2, 127, 128, 129, 254, 255};
const std::vector<unsigned> kWordValues = {0,   1,      2,      127,    128,   255,   256,   257,
                                           511, 0x1234, 0x12ff, 0x1334, 32767, 32768, 65534, 65535};

struct Operator {
  const char* text;
  std::function<bool(unsigned, unsigned)> holds;
};
const Operator kOperators[] = {
    {"=", [](unsigned a, unsigned b) { return a == b; }},  {"!=", [](unsigned a, unsigned b) { return a != b; }},
    {">", [](unsigned a, unsigned b) { return a > b; }},   {"<", [](unsigned a, unsigned b) { return a < b; }},
    {">=", [](unsigned a, unsigned b) { return a >= b; }}, {"<=", [](unsigned a, unsigned b) { return a <= b; }},
};

// An operand of a shape: a byte variable, a word variable or a literal
// (all word values, so literals of both kinds).
enum class Kind { Byte, Word, Literal };
struct Shape {
  Kind k1, k2;
};
const char* KindName(Kind k) { return k == Kind::Byte ? "byte" : k == Kind::Word ? "word" : "literal"; }
const std::vector<unsigned>& Values(Kind k) { return k == Kind::Byte ? kByteValues : kWordValues; }

const std::vector<Shape> kVariableShapes = {
    {Kind::Byte, Kind::Byte}, {Kind::Word, Kind::Word}, {Kind::Word, Kind::Byte}, {Kind::Byte, Kind::Word}};
const std::vector<Shape> kLiteralShapes = {{Kind::Byte, Kind::Literal},
                                           {Kind::Word, Kind::Literal},
                                           {Kind::Literal, Kind::Byte},
                                           {Kind::Literal, Kind::Word},
                                           {Kind::Literal, Kind::Literal}};

constexpr unsigned kResults = 0xc000;

// One IF per value pair; its body increments the pair's result byte, so the
// byte ends as 1 when the condition held and 0 when it did not.
struct Program {
  std::string source;
  std::vector<std::string> what;  // per result byte: the comparison
  std::vector<bool> want;         // per result byte: the true result
};

void AddShape(Program& p, const Operator& op, const Shape& s, bool longJump) {
  p.source += Sprintf("#PRAGMA _P_USE_LONG_JUMP %d\n", longJump ? 1 : 0);
  auto name = [](Kind k, int pos) { return std::string(k == Kind::Byte ? "b" : "w") + (pos == 1 ? "1" : "2"); };
  bool first = true;
  unsigned last1 = 0;
  for (unsigned v1 : Values(s.k1)) {
    for (unsigned v2 : Values(s.k2)) {
      std::string t1 = std::to_string(v1), t2 = std::to_string(v2);
      if (s.k1 != Kind::Literal) {
        if (first || v1 != last1) p.source += Sprintf("%s = %d\n", name(s.k1, 1), v1);
        t1 = name(s.k1, 1);
      }
      if (s.k2 != Kind::Literal) {
        p.source += Sprintf("%s = %d\n", name(s.k2, 2), v2);
        t2 = name(s.k2, 2);
      }
      first = false;
      last1 = v1;
      unsigned addr = kResults + static_cast<unsigned>(p.want.size());
      p.source += Sprintf("IF %s %s %s\nASM\n\tinc $%04x\nENDASM\nENDIF\n", t1, op.text, t2, addr);
      p.what.push_back(Sprintf("%s %d %s %s %d (%s form)", KindName(s.k1), v1, op.text, KindName(s.k2), v2,
                               longJump ? "long" : "short"));
      p.want.push_back(op.holds(v1, v2));
    }
  }
}

void RunAndCompare(const Program& p) {
  auto r = RunTvx(std::string(kStart) + "BYTE b1\nBYTE b2\nWORD w1\nWORD w2\n" + p.source);
  ASSERT_TRUE(r.ok()) << r.Describe() << "\n" << r.compileError << r.compilerStderr << r.assemblerLog;
  int failures = 0;
  for (size_t i = 0; i < p.want.size(); ++i) {
    int got = r.Peek(static_cast<uint16_t>(kResults + i));
    if (got != (p.want[i] ? 1 : 0) && ++failures <= 20) {
      ADD_FAILURE() << p.what[i] << ": branch taken says " << got << ", true result is " << p.want[i];
    }
  }
  EXPECT_EQ(failures, 0);
}

// Every operator, every shape of operand kinds, both forms. Each program
// holds one operator's variable shapes or literal shapes in one form.
TEST(ComparisonRuntimeTest, EveryShapeAgainstTheTrueResult) {
  for (const auto& op : kOperators) {
    for (bool longJump : {false, true}) {
      for (const auto* shapes : {&kVariableShapes, &kLiteralShapes}) {
        SCOPED_TRACE(Sprintf("operator %s, %s form", op.text, longJump ? "long" : "short"));
        Program p;
        for (const Shape& s : *shapes) AddShape(p, op, s, longJump);
        RunAndCompare(p);
      }
    }
  }
}

// Program text with two shorthand lines: "FAR" is a body longer than a
// relative branch reaches (200 bytes of nop), "COUNT x" an ASM block that
// adds one to the word variable x.
std::string Expand(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line == "FAR") {
      out += "ASM\n\t!fill 200, $ea\nENDASM\n";
    } else if (line.rfind("COUNT ", 0) == 0) {
      std::string v = line.substr(6);
      out += Sprintf("ASM\n\tinc |%s|\n\tbne +\n\tinc |%s|+1\n+\nENDASM\n", v, v);
    } else {
      out += line + "\n";
    }
  }
  return out;
}

// The program behind the library start, in the short or the long form.
TvxRunResult RunProgram(const std::string& text, bool longJump) {
  return RunTvx(Sprintf("%s#PRAGMA _P_USE_LONG_JUMP %d\n", kStart, longJump ? 1 : 0) + Expand(text));
}

// A variable's value after the run.
struct Expect {
  const char* name;
  int value;
  bool word = false;
};

void CheckValues(const TvxRunResult& r, const std::vector<Expect>& want) {
  for (const auto& e : want) {
    EXPECT_EQ(e.word ? r.PeekWordSymbol(e.name) : r.PeekSymbol(e.name), e.value) << e.name;
  }
}

struct ProgramCase {
  const char* name;
  const char* source;
  std::vector<Expect> want;
};

// Each program needs the long form: with it it assembles and computes the
// values; without it ACME rejects a branch as out of range.
TEST(LongJumpRuntimeTest, BodiesBeyondBranchReach) {
  const ProgramCase cases[] = {
      {"IF", R"(BYTE a = 5
WORD w = 300
BYTE r1
BYTE r2
BYTE r3
BYTE r4
IF a = 6
FAR
r1 = 1
ELSE
FAR
r1 = 2
ENDIF
IF w > 299
FAR
r2 = 1
ENDIF
IF w < 299 THEN
FAR
r3 = 1
ENDIF
IF a <= w
FAR
r4 = 1
ENDIF
)",
       {{"r1", 2}, {"r2", 1}, {"r3", 0}, {"r4", 1}}},
      {"WHILE", R"(BYTE i
WORD n
BYTE k
WHILE i < 10
FAR
ASM
	inc |i|
ENDASM
WEND
WHILE n != 300
FAR
COUNT n
WEND
WHILE k >= 1
FAR
k = 7
WEND
)",
       {{"i", 10}, {"n", 300, true}, {"k", 0}}},
      {"FOR", R"(BYTE s = 5
BYTE e = 3
BYTE i
WORD runs
WORD j
WORD from = 250
WORD to = 260
WORD wruns
FOR i = s TO e
FAR
COUNT runs
NEXT
FOR j = from TO to
FAR
COUNT wruns
NEXT
)",
       {{"i", 5}, {"runs", 0, true}, {"j", 260, true}, {"wruns", 11, true}}},
      {"SWITCH", R"(BYTE v = 2
WORD x = 300
BYTE r1
BYTE r2
SWITCH v
CASE 1
FAR
r1 = 1
CASE 2
FAR
r1 = 2
DEFAULT
r1 = 9
ENDSWITCH
SWITCH x
CASE 44
FAR
r2 = 1
CASE 300
FAR
r2 = 2
ENDSWITCH
)",
       {{"r1", 2}, {"r2", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunProgram(c.source, true);
    ASSERT_TRUE(r.ok()) << r;
    CheckValues(r, c.want);
    auto shortForm = RunProgram(c.source, false);
    EXPECT_TRUE(shortForm.compiled) << shortForm.compileError << shortForm.compilerStderr;
    EXPECT_FALSE(shortForm.loaded);
    EXPECT_NE(shortForm.assemblerLog.find("Target out of range"), std::string::npos) << shortForm.assemblerLog;
  }
}

// Loops and SWITCH, each program run in both forms.
TEST(LoopRuntimeTest, LoopsAndSwitch) {
  const ProgramCase cases[] = {
      // The end test comes before the increment: no wrap at 255 or 65535.
      {"FOR to the end of the range", R"(BYTE b
WORD n
WORD w
WORD m
WORD one
WORD last
FOR b = 0 TO 255
COUNT n
NEXT
FOR w = 255 TO 65535
COUNT m
NEXT
FOR last = 65535 TO 65535
COUNT one
NEXT
)",
       {{"b", 255}, {"n", 256, true}, {"w", 65535, true}, {"m", 65281, true}, {"last", 65535, true},
        {"one", 1, true}}},
      // Only the last loop (3 to 5) runs; the others keep their start value.
      {"FOR with start above end", R"(BYTE s = 5
BYTE e = 3
WORD ws = 300
WORD we = 299
BYTE be = 255
WORD n
BYTE b1
BYTE b2
WORD w1
WORD w2
BYTE b3
FOR b1 = 5 TO 3
COUNT n
NEXT
FOR b2 = s TO e
COUNT n
NEXT
FOR w1 = ws TO we
COUNT n
NEXT
FOR w2 = 256 TO be
COUNT n
NEXT
FOR b3 = e TO s
COUNT n
NEXT
)",
       {{"n", 3, true}, {"b1", 5}, {"b2", 5}, {"w1", 300, true}, {"w2", 256, true}, {"b3", 5}}},
      {"BREAK and constant WHILE conditions", R"(BYTE i
WORD outer
WORD inner
WORD never
WORD forever
BYTE CONST ON = 1
WHILE 1
FOR i = 0 TO 9
IF i = 3
BREAK
ENDIF
COUNT inner
NEXT
COUNT outer
IF outer = 4 THEN
BREAK
ENDIF
WEND
WHILE 0
COUNT never
WEND
WHILE ON DO
COUNT forever
IF forever >= 5
BREAK
ENDIF
WEND
)",
       {{"i", 3}, {"outer", 4, true}, {"inner", 12, true}, {"never", 0, true}, {"forever", 5, true}}},
      // r and r2 of every v from 0 to 9 go to $c100+v and $c200+v; the
      // CASE 7 after CASE k (k = 7) is never reached.
      {"SWITCH", R"(BYTE v
BYTE r
BYTE r2
BYTE k = 7
BYTE CONST THREE = 3
WORD w = 300
BYTE c
FOR v = 0 TO 9
r2 = 0
SWITCH v
CASE 1
r = 10
CASE k
r = 20
CASE THREE
SWITCH w
CASE 44
r = 31
CASE 300
r = 32
DEFAULT
r = 33
ENDSWITCH
CASE 7
r = 40
DEFAULT
r = 99
ENDSWITCH
SWITCH v
CASE 5
r2 = 55
ENDSWITCH
ASM
	ldx |v|
	lda |r|
	sta $c100,x
	lda |r2|
	sta $c200,x
ENDASM
NEXT
SWITCH THREE
CASE 1
c = 1
CASE 3
c = 3
DEFAULT
c = 9
ENDSWITCH
)",
       {{"c", 3}}},
  };
  for (const auto& c : cases) {
    for (bool longJump : {false, true}) {
      SCOPED_TRACE(Sprintf("%s, %s form", c.name, longJump ? "long" : "short"));
      auto r = RunProgram(c.source, longJump);
      ASSERT_TRUE(r.ok()) << r;
      CheckValues(r, c.want);
      if (std::string(c.name) == "SWITCH") {
        EXPECT_EQ(r.PeekBytes(0xc100, 10), (std::vector<uint8_t>{99, 10, 99, 32, 99, 99, 99, 20, 99, 99}));
        EXPECT_EQ(r.PeekBytes(0xc200, 10), (std::vector<uint8_t>{0, 0, 0, 0, 0, 55, 0, 0, 0, 0}));
      }
    }
  }
}

}  // namespace
}  // namespace tvx::harness
