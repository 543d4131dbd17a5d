#include "driver/pipeline.h"

#include "commands/register.h"
#include "compiler/compiler.h"
#include "compiler/context.h"
#include "driver/write_output.h"
#include "preproc/preproc.h"

namespace tvx {

Result<AsmLines> CompileToLines(const std::string& inputPath, std::ostream& out) {
  return CompileToLines(inputPath, nullptr, out);
}

Result<AsmLines> CompileToLines(const std::string& inputPath, FileReader* reader, std::ostream& out) {
  auto pre = PreProcess(inputPath, reader, out);
  if (!pre.ok()) return Wrapf(pre.error(), "preprocessing failed: %w");
  out << Sprintf("Preprocessed %d lines\n", pre->lines.size());

  std::unique_ptr<CompilerContext> ctx = NewCompilerContext(pre->pragma);
  Compiler compiler(*ctx);
  RegisterCommands(compiler);
  auto lines = compiler.CompileToAsm(pre->lines);
  if (!lines.ok()) return Wrapf(lines.error(), "compilation failed: %w");
  out << Sprintf("Generated %d lines of assembly\n", lines->Size());
  return std::move(lines).value();
}

Status CompileOnly(const std::string& inputPath, const std::string& outputPath, std::ostream& out) {
  // Writing over the source file would destroy it.
  if (SameFile(inputPath, outputPath)) return Errorf("output file %s is the input file", outputPath);
  auto lines = CompileToLines(inputPath, out);
  if (!lines.ok()) return lines.error();
  if (Status st = WriteOutputText(outputPath, lines->Text()); !st.ok()) return Wrapf(st.error(), "failed to write output: %w");
  return Ok();
}

}  // namespace tvx
