// The compile pipeline: preprocess, compile, write.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "compiler/asmlines.h"
#include "compiler/compiled_code.h"
#include "driver/program_symbols.h"
#include "preproc/filereader.h"
#include "preproc/preproc.h"
#include "util/diagnostic.h"
#include "util/out.h"
#include "util/result.h"

namespace tvx {

// A compiled program with what is needed to explain the assembler's view
// of it: the preprocessed lines, for every output line the index of the
// source line it came from, and where the sections and functions lie.
struct CompiledProgram {
  PreprocResult pre;             // kept for a rebuild and for positions
  AsmLines lines;                // the assembler file's lines
  std::vector<int32_t> origins;  // per output line: index into pre.lines, or -1
  std::vector<OutputSection> sections;  // in lines, counted from 0
  std::vector<FunctionCode> functions;  // in lines, counted from 0
  // Per index into pre.lines: the statement whose long-jump mode decides the
  // line's conditional branches (itself, or the SWITCH of a CASE), or -1.
  std::vector<int32_t> longJumpOwner;
  std::unordered_set<int32_t> forcedLongJump;  // statements built in long-jump form on request
  bool keepSymbols = false;                    // fill symbols (for the debug information)
  ProgramSymbols symbols;
  bool optimize = false;                       // -O: the statements' code is optimized
  // -O in a build: short branches the optimizer could not prove in reach
  // (their source lines in guessedBranches) are left to the assembler to
  // check; the lines in countedBranches get only proven ones.
  bool reachChecked = false;
  std::unordered_set<int32_t> guessedBranches;
  std::unordered_set<int32_t> countedBranches;

  // The source line behind an output line (1-based), or nullptr.
  const Line* SourceOf(int outputLine) const;
};

// CompileProgram preprocesses inputPath and compiles the lines with every
// statement handler registered. Progress lines ("Preprocessed %d lines",
// "Generated %d lines of assembly") go to out.
// With optimize, the statements' code goes through the optimizer (-O).
Result<CompiledProgram> CompileProgram(const std::string& inputPath, Out& out, bool optimize = false);

// CompilePreprocessed compiles prog.pre (already filled) into prog's lines,
// with the origins and long-jump owners. Warnings and the error's context
// are printed as by CompileProgram.
Status CompilePreprocessed(CompiledProgram& prog);
// The same handing the compile's messages to sink instead of printing them.
Status CompilePreprocessed(CompiledProgram& prog, const DiagnosticSink& sink);

// RecompileProgram compiles the kept lines again, building the statements
// in prog.forcedLongJump in long-jump form and the lines in
// prog.countedBranches with only proven short branches. What the compilation prints
// (warnings, notes) was already printed by the first one and is dropped.
Status RecompileProgram(CompiledProgram& prog);

// CompileToLines is CompileProgram without the positions.
Result<AsmLines> CompileToLines(const std::string& inputPath, Out& out);
// The same with the sources read through reader (nullptr: the default reader).
Result<AsmLines> CompileToLines(const std::string& inputPath, FileReader* reader, Out& out);

// CompileOnly runs CompileToLines and writes the lines to outputPath. Nothing
// is written after an error.
Status CompileOnly(const std::string& inputPath, const std::string& outputPath, Out& out, bool optimize = false);

// A program that ends right after CompileOnly can leave the compiled
// program's memory to the system instead of freeing its many blocks one by
// one. Off unless asked for: tests and other long-lived callers free it.
void LeaveCompiledProgramsToExit(bool on);

// CompileToFile is CompileOnly keeping the compiled program. With
// reachChecked (a build, whose assembler run checks every branch), -O
// leaves the reach of the short branches it makes to that check.
Result<CompiledProgram> CompileToFile(const std::string& inputPath, const std::string& outputPath, Out& out,
                                      bool optimize = false, bool reachChecked = false);
// The same keeping the symbols and functions in CompiledProgram::symbols.
Result<CompiledProgram> CompileToFileWithSymbols(const std::string& inputPath, const std::string& outputPath,
                                                 Out& out, bool optimize = false, bool reachChecked = false);

}  // namespace tvx
