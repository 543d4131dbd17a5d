// Running a generated program compiled, comparing what it leaves with the
// reference evaluator, and shrinking a failing program.
#pragma once

#include <string>

#include "difftest/program.h"

namespace tvx::difftest {

struct Verdict {
  bool ok = false;
  std::string why;  // for a failure: the differences, or how the run failed
};

// Compiles p (with optimize: as with -O), runs it in the simulator and
// compares the variables and the scratch memory with Evaluate(p).
Verdict Check(const Program& p, bool optimize);

// A smaller program that still fails Check with the same optimize setting:
// statements are dropped and blocks replaced by their bodies while the
// failure stays.
Program Shrink(Program p, bool optimize);

}  // namespace tvx::difftest
