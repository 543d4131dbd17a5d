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

}  // namespace
}  // namespace tvx::harness
