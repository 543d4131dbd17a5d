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
const std::vector<unsigned> kWordValues = {0,      1,      2,      127,    128,   255,   256,   257,
                                           511,    0x1234, 0x12ff, 0x1334, 32767, 32768, 65534, 65535};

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

const std::vector<Shape> kVariableShapes = {{Kind::Byte, Kind::Byte}, {Kind::Word, Kind::Word}, {Kind::Word, Kind::Byte},
                                 {Kind::Byte, Kind::Word}};
const std::vector<Shape> kLiteralShapes = {{Kind::Byte, Kind::Literal}, {Kind::Word, Kind::Literal}, {Kind::Literal, Kind::Byte},
                                {Kind::Literal, Kind::Word}, {Kind::Literal, Kind::Literal}};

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
  ASSERT_TRUE(r.ok()) << r.Describe() << "\n" << r.compile_error << r.compiler_stderr << r.assembler_log;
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

// A body longer than a relative branch reaches (200 bytes of nop).
constexpr const char* kFarBody = "ASM\n\t!fill 200, $ea\nENDASM\n";

std::string Far(const std::string& text) {
  std::string out;
  size_t pos = 0, at;
  while ((at = text.find("FAR\n", pos)) != std::string::npos) {
    out += text.substr(pos, at - pos) + kFarBody;
    pos = at + 4;
  }
  return out + text.substr(pos);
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

struct LongJumpCase {
  const char* name;
  const char* source;  // FAR stands for a far body
  std::vector<Expect> want;
};

// Each program needs the long form: with it it assembles and computes the
// values; without it ACME rejects a branch as out of range.
TEST(LongJumpRuntimeTest, BodiesBeyondBranchReach) {
  const LongJumpCase cases[] = {
      {"IF",
       "BYTE a = 5\nWORD w = 300\nBYTE r1\nBYTE r2\nBYTE r3\nBYTE r4\n"
       "IF a = 6\nFAR\nr1 = 1\nELSE\nFAR\nr1 = 2\nENDIF\n"
       "IF w > 299\nFAR\nr2 = 1\nENDIF\n"
       "IF w < 299 THEN\nFAR\nr3 = 1\nENDIF\n"
       "IF a <= w\nFAR\nr4 = 1\nENDIF\n",
       {{"r1", 2}, {"r2", 1}, {"r3", 0}, {"r4", 1}}},
      {"WHILE",
       "BYTE i\nWORD n\nBYTE k\n"
       "WHILE i < 10\nFAR\nASM\n\tinc |i|\nENDASM\nWEND\n"
       "WHILE n != 300\nFAR\nASM\n\tinc |n|\n\tbne +\n\tinc |n|+1\n+\nENDASM\nWEND\n"
       "WHILE k >= 1\nFAR\nk = 7\nWEND\n",
       {{"i", 10}, {"n", 300, true}, {"k", 0}}},
      {"FOR",
       "BYTE s = 5\nBYTE e = 3\nBYTE i\nBYTE runs\nWORD j\nWORD from = 250\nWORD to = 260\nBYTE wruns\n"
       "FOR i = s TO e\nFAR\nASM\n\tinc |runs|\nENDASM\nNEXT\n"
       "FOR j = from TO to\nFAR\nASM\n\tinc |wruns|\nENDASM\nNEXT\n",
       {{"i", 5}, {"runs", 0}, {"j", 260, true}, {"wruns", 11}}},
      {"SWITCH",
       "BYTE v = 2\nWORD x = 300\nBYTE r1\nBYTE r2\n"
       "SWITCH v\nCASE 1\nFAR\nr1 = 1\nCASE 2\nFAR\nr1 = 2\nDEFAULT\nr1 = 9\nENDSWITCH\n"
       "SWITCH x\nCASE 44\nFAR\nr2 = 1\nCASE 300\nFAR\nr2 = 2\nENDSWITCH\n",
       {{"r1", 2}, {"r2", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunTvx(std::string(kStart) + "#PRAGMA _P_USE_LONG_JUMP 1\n" + Far(c.source));
    ASSERT_TRUE(r.ok()) << r;
    CheckValues(r, c.want);
    auto shortForm = RunTvx(std::string(kStart) + Far(c.source));
    EXPECT_TRUE(shortForm.compiled) << shortForm.compile_error << shortForm.compiler_stderr;
    EXPECT_FALSE(shortForm.loaded);
    EXPECT_NE(shortForm.assembler_log.find("Target out of range"), std::string::npos) << shortForm.assembler_log;
  }
}

// An ASM block that counts one more in the word variable `name`.
std::string Count(const std::string& name) {
  return Sprintf("ASM\n\tinc |%s|\n\tbne +\n\tinc |%s|+1\n+\nENDASM\n", name, name);
}

TEST(LoopRuntimeTest, ForLoopsEndWithoutWrapping) {
  auto r = RunTvx(std::string(kStart) +
                  "BYTE b\nWORD n\nWORD w\nWORD m\nWORD one\nWORD last\n"
                  "FOR b = 0 TO 255\n" + Count("n") + "NEXT\n" +
                  "FOR w = 255 TO 65535\n" + Count("m") + "NEXT\n" +
                  "FOR last = 65535 TO 65535\n" + Count("one") + "NEXT\n");
  ASSERT_TRUE(r.ok()) << r;
  CheckValues(r, {{"b", 255}, {"n", 256, true}, {"w", 65535, true}, {"m", 65281, true}, {"last", 65535, true},
                  {"one", 1, true}});
}

TEST(LoopRuntimeTest, StartAboveEndSkipsTheBody) {
  auto r = RunTvx(std::string(kStart) +
                  "BYTE s = 5\nBYTE e = 3\nWORD ws = 300\nWORD we = 299\nBYTE be = 255\nWORD n\n"
                  "BYTE b1\nBYTE b2\nWORD w1\nWORD w2\nBYTE b3\n"
                  "FOR b1 = 5 TO 3\n" + Count("n") + "NEXT\n" +
                  "FOR b2 = s TO e\n" + Count("n") + "NEXT\n" +
                  "FOR w1 = ws TO we\n" + Count("n") + "NEXT\n" +
                  "FOR w2 = 256 TO be\n" + Count("n") + "NEXT\n" +
                  "FOR b3 = e TO s\n" + Count("n") + "NEXT\n");
  ASSERT_TRUE(r.ok()) << r;
  // Only the last loop (3 to 5) runs.
  CheckValues(r, {{"n", 3, true}, {"b1", 5}, {"b2", 5}, {"w1", 300, true}, {"w2", 256, true}, {"b3", 5}});
}

TEST(LoopRuntimeTest, BreakLeavesTheInnermostLoop) {
  auto r = RunTvx(std::string(kStart) +
                  "BYTE i\nWORD outer\nWORD inner\nWORD never\nWORD forever\nBYTE CONST ON = 1\n"
                  "WHILE 1\nFOR i = 0 TO 9\nIF i = 3\nBREAK\nENDIF\n" + Count("inner") + "NEXT\n" +
                  Count("outer") + "IF outer = 4 THEN\nBREAK\nENDIF\nWEND\n" +
                  "WHILE 0\n" + Count("never") + "WEND\n" +
                  "WHILE ON DO\n" + Count("forever") + "IF forever >= 5\nBREAK\nENDIF\nWEND\n");
  ASSERT_TRUE(r.ok()) << r;
  CheckValues(r, {{"i", 3}, {"outer", 4, true}, {"inner", 12, true}, {"never", 0, true}, {"forever", 5, true}});
}

TEST(SwitchRuntimeTest, VariableAndConstantCasesDefaultAndNesting) {
  auto r = RunTvx(std::string(kStart) +
                  "BYTE v\nBYTE r\nBYTE r2\nBYTE k = 7\nBYTE CONST THREE = 3\nWORD w = 300\nBYTE c\n"
                  "FOR v = 0 TO 9\n"
                  "r2 = 0\n"
                  "SWITCH v\n"
                  "CASE 1\nr = 10\n"
                  "CASE k\nr = 20\n"
                  "CASE THREE\n"
                  "SWITCH w\nCASE 44\nr = 31\nCASE 300\nr = 32\nDEFAULT\nr = 33\nENDSWITCH\n"
                  "CASE 7\nr = 40\n"
                  "DEFAULT\nr = 99\n"
                  "ENDSWITCH\n"
                  "SWITCH v\nCASE 5\nr2 = 55\nENDSWITCH\n"
                  "ASM\n\tldx |v|\n\tlda |r|\n\tsta $c100,x\n\tlda |r2|\n\tsta $c200,x\nENDASM\n"
                  "NEXT\n"
                  "SWITCH THREE\nCASE 1\nc = 1\nCASE 3\nc = 3\nDEFAULT\nc = 9\nENDSWITCH\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.PeekBytes(0xc100, 10), (std::vector<uint8_t>{99, 10, 99, 32, 99, 99, 99, 20, 99, 99}));
  EXPECT_EQ(r.PeekBytes(0xc200, 10), (std::vector<uint8_t>{0, 0, 0, 0, 0, 55, 0, 0, 0, 0}));
  CheckValues(r, {{"c", 3}});
}

}  // namespace
}  // namespace tvx::harness
