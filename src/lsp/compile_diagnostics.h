// The compile of one program for the language server: the preprocessing
// pass and the compile run over a reader that serves the editor's texts;
// the compile's messages come as Diagnostic records, what the preprocessing
// pass prints is read back into records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/pipeline.h"
#include "preproc/filereader.h"
#include "util/diagnostic.h"

namespace tvx::lsp {

struct ProgramAnalysis {
  std::vector<Diagnostic> diagnostics;
  bool preprocessed = false;  // program.pre holds the lines of every file read
  bool compiled = false;      // program.lines and origins hold the generated code
  CompiledProgram program;
};

// Preprocesses and compiles the program whose main file is path; prints nothing.
ProgramAnalysis AnalyzeProgram(const std::string& path, FileReader& reader);

// The records of what was printed (errors with their "  --> FILE:LINE"
// place, "FILE:LINE: warning: ..." lines, hints) and of the error the run
// ended with, when that was not printed with a place (failed is false for
// a run that succeeded).
std::vector<Diagnostic> ParseCompileMessages(std::string_view printed, bool failed, const std::string& finalError);

// Where in a source line the word that a message quotes ("x" or 'x')
// stands: a whole word, outside the comment; length 0 when it is not there.
struct WordSpan {
  int column = 0;  // 0-based byte
  int length = 0;
};
WordSpan FindQuotedWord(std::string_view lineText, std::string_view message);

}  // namespace tvx::lsp
