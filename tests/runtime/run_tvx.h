// Runs a .tvx program end to end: compile in-process (preprocessor with the
// embedded library, every statement handler), assemble with ACME, run in the
// simulator.
//
//   auto r = RunTvx("#INCLUDE <c64start.tvx>\nBYTE x = 5\nPOKE $c000 WITH x\n");
//   ASSERT_TRUE(r.ok()) << r;
//   EXPECT_EQ(r.Peek(0xc000), 5);
//
// The program's top level returns with RTS when RunTvx appends an ASM block
// holding "rts" at the end of the source (appendRts, on by default), so the
// run ends where the source ends. The program should start with
// #INCLUDE <c64start.tvx> (load address $0801, a BASIC SYS line, code at $0810).
#pragma once

#include <string>
#include <vector>

#include "runtime/harness.h"

namespace tvx::harness {

// TEVIX_TEST_OPTIMIZE set to anything but "" or "0".
bool OptimizeFromEnvironment();

struct TvxRunOptions : RunOptions {
  bool appendRts = true;
  // Compile as with -O. Defaults to on when the environment variable
  // TEVIX_TEST_OPTIMIZE is set to anything but "" or "0", so that every
  // test running generated code can run a second time optimized.
  bool optimize = OptimizeFromEnvironment();
};

struct TvxRunResult : RunResult {
  bool compiled = false;
  std::string compileError;     // the returned error
  std::string compilerStdout;   // progress, #PRINT, info notes
  std::string compilerStderr;   // warnings and error context
  std::string asmText;          // the generated assembler source
};

TvxRunResult RunTvx(const std::string& source, const TvxRunOptions& options = {});

std::ostream& operator<<(std::ostream& os, const TvxRunResult& r);

}  // namespace tvx::harness
