// The compile driver: runs the stages of a compile over the preprocessed
// lines (see "How a compile runs" in CONTRIBUTING.md).
#pragma once

#include <string>
#include <vector>

#include "compiler/asmlines.h"
#include "compiler/compiled_code.h"
#include "compiler/context.h"
#include "compiler/statement.h"
#include "compiler/statements.h"
#include "preproc/line.h"
#include "util/result.h"

namespace tvx {

class Compiler {
 public:
  explicit Compiler(CompilerContext& ctx) : ctx_(ctx) {}

  StatementRegistry& Registry() { return registry_; }
  CompilerContext& Context() { return ctx_; }

  // The output file with its origins, sections and functions.
  Result<AsmOutput> CompileToOutput(const std::vector<Line>& lines);
  // The lines of the output file.
  Result<AsmLines> CompileToAsm(const std::vector<Line>& lines);
  // The same as separate strings.
  Result<std::vector<std::string>> Compile(const std::vector<Line>& lines);

  // Whether the origins of the output lines are kept (on unless switched
  // off, when nothing will ask where an output line came from).
  void TrackOrigins(bool on) { trackOrigins_ = on; }
  // For each output line of the last successful CompileToAsm or Compile,
  // the index of the source line it came from, or -1 (headings, empty lines).
  const std::vector<int32_t>& LineOrigins() const { return origins_; }

 private:
  CompilerContext& ctx_;
  StatementRegistry registry_;
  bool trackOrigins_ = true;
  std::vector<int32_t> origins_;
};

}  // namespace tvx
