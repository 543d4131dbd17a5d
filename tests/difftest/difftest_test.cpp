// A fixed range of generated programs, each compiled without and with -O,
// must leave the memory the reference evaluator computes.
#include <gtest/gtest.h>

#include "difftest/check.h"

namespace tvx::difftest {
namespace {

TEST(DiffTest, FixedSeedsMatchTheEvaluator) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    Program p = Generate(seed);
    for (bool optimize : {false, true}) {
      Verdict v = Check(p, optimize);
      if (!v.ok) {
        Program small = Shrink(p, optimize);
        ADD_FAILURE() << "seed " << seed << (optimize ? " with -O" : "") << ":\n"
                      << v.why << "shrunk to:\n"
                      << ToSource(small) << Check(small, optimize).why;
      }
    }
  }
}

// The evaluator's rules on a fixed program, so that a fault in the
// evaluator cannot hide one in the compiler.
TEST(DiffTest, EvaluatorFollowsTheRules) {
  Program p;
  p.vars = {{"b", false, 250, ""}, {"w", true, 0xfffe, ""}, {"c", false, 0, ""}, {"v", true, 0, ""}};
  auto let = [](int d, Operand a) { Stmt s; s.kind = Kind::Let; s.dest = d; s.a = a; return s; };
  Stmt add;  // b = b + 10 wraps in a byte
  add.kind = Kind::Arith; add.dest = 0; add.a = {0, 0}; add.b = {-1, 10};
  Stmt inc;  // w++ wraps to 0 after two
  inc.kind = Kind::Inc; inc.dest = 1;
  Stmt shr;  // v = 0x1234 >> 4
  shr.kind = Kind::Shift; shr.dest = 3; shr.a = {-1, 0x1234}; shr.b = {-1, 4}; shr.op = '>';
  Stmt loop;  // FOR c = 254 TO 255 runs twice and ends at 255
  loop.kind = Kind::For; loop.dest = 2; loop.a = {-1, 254}; loop.b = {-1, 255};
  loop.body = {inc};
  Stmt cmp;  // a byte of 4 is less than a word of 300
  cmp.kind = Kind::If; cmp.a = {0, 0}; cmp.rel = "<"; cmp.b = {-1, 300};
  cmp.body = {let(3, {3, 0})}; cmp.other = {let(3, {-1, 7})}; cmp.hasOther = true;
  p.main = {add, loop, shr, cmp};
  State s = Evaluate(p);
  EXPECT_EQ(s.vars, (std::vector<uint16_t>{4, 0, 255, 0x123}));
  Verdict v = Check(p, false);
  EXPECT_TRUE(v.ok) << v.why;
}

}  // namespace
}  // namespace tvx::difftest
