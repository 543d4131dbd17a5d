#include "driver/pipeline.h"

#include "commands/register.h"
#include "compiler/compiler.h"
#include "compiler/context.h"
#include "driver/write_output.h"
#include "util/out.h"

namespace tvx {
namespace {

bool gLeaveToExit = false;

// Compiles prog.pre into prog's lines, sections and functions and, with
// positions, the origins and long-jump owners. Its diagnostics go to sink.
Status CompileInto(CompiledProgram& prog, bool positions, const DiagnosticSink& sink) {
  std::unique_ptr<CompilerContext> ctx = NewCompilerContext(prog.pre.pragma);
  ctx->diagnostics = sink;
  ctx->longJumps.forced = prog.forcedLongJump;
  ctx->optimize = prog.optimize;
  ctx->longJumps.reachChecked = prog.reachChecked;
  ctx->longJumps.counted = prog.countedBranches;
  Compiler compiler(*ctx);
  compiler.TrackOrigins(positions);
  TVX_RETURN_IF_ERROR(RegisterCommands(compiler));
  auto output = compiler.CompileToOutput(prog.pre.lines);
  if (!output.ok()) return Wrapf(output.error(), "compilation failed: %w");
  prog.lines = std::move(output->lines);
  prog.origins = std::move(output->origins);
  prog.sections = std::move(output->sections);
  prog.functions = std::move(output->functions);
  prog.longJumpOwner = std::move(ctx->longJumps.owner);
  prog.guessedBranches = std::move(ctx->longJumps.guessed);
  if (prog.keepSymbols) prog.symbols = CollectProgramSymbols(*ctx);
  return Ok();
}

Result<CompiledProgram> CompileProgram(const std::string& inputPath, FileReader* reader, Out& out, bool positions,
                                       bool symbols = false, bool optimize = false, bool reachChecked = false) {
  auto pre = PreProcess(inputPath, reader, out);
  if (!pre.ok()) return Wrapf(pre.error(), "preprocessing failed: %w");
  out << Sprintf("Preprocessed %d lines\n", pre->lines.size());

  CompiledProgram prog;
  prog.keepSymbols = symbols;
  prog.pre = std::move(pre).value();
  prog.optimize = optimize;
  prog.reachChecked = reachChecked;
  const DiagnosticSink printed = DiagnosticSink::PrintTo(StdOut(), StdErr());
  if (Status st = CompileInto(prog, positions, printed); !st.ok()) return st.error();
  out << Sprintf("Generated %d lines of assembly\n", prog.lines.Size());
  return prog;
}

Result<CompiledProgram> CompileToFile(const std::string& inputPath, const std::string& outputPath, Out& out,
                                      bool positions, bool symbols, bool optimize, bool reachChecked = false) {
  // Writing over the source file would destroy it.
  if (SameFile(inputPath, outputPath)) return Errorf("output file %s is the input file", outputPath);
  auto prog = CompileProgram(inputPath, nullptr, out, positions, symbols, optimize, reachChecked);
  if (!prog.ok()) return prog.error();
  if (Status st = WriteOutputText(outputPath, prog->lines.Text()); !st.ok()) {
    return Wrapf(st.error(), "failed to write output: %w");
  }
  return prog;
}

}  // namespace

const Line* CompiledProgram::SourceOf(int outputLine) const {
  if (outputLine < 1 || static_cast<size_t>(outputLine) > origins.size()) return nullptr;
  int32_t origin = origins[static_cast<size_t>(outputLine) - 1];
  if (origin < 0 || static_cast<size_t>(origin) >= pre.lines.size()) return nullptr;
  return &pre.lines[static_cast<size_t>(origin)];
}

Result<CompiledProgram> CompileProgram(const std::string& inputPath, Out& out, bool optimize) {
  return CompileProgram(inputPath, nullptr, out, true, false, optimize);
}

Status CompilePreprocessed(CompiledProgram& prog) {
  return CompileInto(prog, true, DiagnosticSink::PrintTo(StdOut(), StdErr()));
}

Status CompilePreprocessed(CompiledProgram& prog, const DiagnosticSink& sink) { return CompileInto(prog, true, sink); }

Status RecompileProgram(CompiledProgram& prog) {
  // The first compile has shown its messages; the second one's are the same.
  return CompileInto(prog, true, DiagnosticSink{});
}

// Without an assembler run nothing asks where an output line came from.
Result<AsmLines> CompileToLines(const std::string& inputPath, Out& out) {
  return CompileToLines(inputPath, nullptr, out);
}

Result<AsmLines> CompileToLines(const std::string& inputPath, FileReader* reader, Out& out) {
  auto prog = CompileProgram(inputPath, reader, out, false);
  if (!prog.ok()) return prog.error();
  return std::move(prog->lines);
}

Result<CompiledProgram> CompileToFile(const std::string& inputPath, const std::string& outputPath, Out& out,
                                      bool optimize, bool reachChecked) {
  return CompileToFile(inputPath, outputPath, out, true, false, optimize, reachChecked);
}

Result<CompiledProgram> CompileToFileWithSymbols(const std::string& inputPath, const std::string& outputPath,
                                                 Out& out, bool optimize, bool reachChecked) {
  return CompileToFile(inputPath, outputPath, out, true, true, optimize, reachChecked);
}

void LeaveCompiledProgramsToExit(bool on) { gLeaveToExit = on; }

Status CompileOnly(const std::string& inputPath, const std::string& outputPath, Out& out, bool optimize) {
  auto prog = CompileToFile(inputPath, outputPath, out, false, false, optimize);
  if (!prog.ok()) return prog.error();
  if (gLeaveToExit) static_cast<void>(new CompiledProgram(std::move(prog).value()));
  return Ok();
}

}  // namespace tvx
