// The compile: runs the stages in turn, each handing a plain record to the
// next (compiled_code.h).
#include "compiler/compiler.h"

#include <utility>

#include "compiler/function_removal.h"
#include "compiler/optimize.h"
#include "compiler/output.h"
#include "compiler/program_end.h"

namespace tvx {

Result<AsmOutput> Compiler::CompileToOutput(const std::vector<Line>& lines) {
  auto code = CompileStatements(lines, ctx_, registry_, trackOrigins_);
  if (!code) return code.error();
  TVX_RETURN_IF_ERROR(CheckProgramEnd(lines, ctx_));
  if (ctx_.optimize) OptimizeCode(*code, ctx_);
  RemoveUnusedFunctions(*code, ctx_);
  return AssembleOutput(std::move(code).value(), ctx_);
}

Result<AsmLines> Compiler::CompileToAsm(const std::vector<Line>& lines) {
  origins_.clear();
  auto out = CompileToOutput(lines);
  if (!out) return out.error();
  origins_ = std::move(out->origins);
  return std::move(out->lines);
}

Result<std::vector<std::string>> Compiler::Compile(const std::vector<Line>& lines) {
  auto out = CompileToAsm(lines);
  if (!out) return out.error();
  return out->ToVector();
}

}  // namespace tvx
