// The script interpreter on its own: parse, resolve and run the input as a
// script file with the math module, under the compiler's step and memory
// limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/scriptexec.h"
#include "starlark/starlark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const starlark::NamedValues kPredeclared = {{"math", starlark::MathModule()}};
  starlark::Options opts;
  opts.maxSteps = tvx::kScriptStepLimit;
  opts.maxMemory = tvx::kScriptMemoryLimit;
  size_t printed = 0;
  starlark::PrintFn print = [&printed](std::string_view msg) { printed += msg.size(); };
  starlark::ExecResult r = starlark::ExecFile(
      "fuzz.star", std::string_view(reinterpret_cast<const char*>(data), size), kPredeclared, print, opts);
  if (!r.ok && r.error.empty()) __builtin_trap();  // every failure has a message
  return 0;
}
