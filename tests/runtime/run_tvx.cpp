#include "runtime/run_tvx.h"

#include <cstdlib>
#include <ostream>

#include "commands/testing.h"

namespace tvx::harness {

bool OptimizeFromEnvironment() {
  const char* v = std::getenv("TEVIX_TEST_OPTIMIZE");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

TvxRunResult RunTvx(const std::string& source, const TvxRunOptions& options) {
  std::string src = source;
  if (options.appendRts) {
    if (!src.empty() && src.back() != '\n') src += '\n';
    src += "ASM\n\trts\nENDASM\n";
  }
  auto compiled = tvx::testing::CompileProgram(src, "prog.tvx", options.optimize);
  TvxRunResult r;
  r.compiled = compiled.ok;
  r.compileError = compiled.error;
  r.compilerStdout = compiled.out;
  r.compilerStderr = compiled.err;
  if (!compiled.ok) {
    r.error = "compile failed: " + compiled.error + "\n" + compiled.err;
    return r;
  }
  for (const auto& l : compiled.lines) {
    r.asmText += l;
    r.asmText += '\n';
  }
  static_cast<RunResult&>(r) = RunAsm(r.asmText, options);
  return r;
}

std::ostream& operator<<(std::ostream& os, const TvxRunResult& r) {
  if (!r.compiled) return os << "compile failed: " << r.compileError << "\n" << r.compilerStderr;
  os << static_cast<const RunResult&>(r);
  if (!r.ok()) os << "\n--- generated assembler ---\n" << r.asmText;
  return os;
}

}  // namespace tvx::harness
