// The compile pipeline: preprocess, compile, write.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "compiler/asmlines.h"
#include "preproc/filereader.h"
#include "util/result.h"

namespace tvx {

// CompileToLines preprocesses inputPath, compiles the lines with every
// statement handler registered, and returns the output lines. Progress lines
// ("Preprocessed %d lines", "Generated %d lines of assembly") go to out.
Result<AsmLines> CompileToLines(const std::string& inputPath, std::ostream& out);
// The same with the sources read through reader (nullptr: the default reader).
Result<AsmLines> CompileToLines(const std::string& inputPath, FileReader* reader, std::ostream& out);

// CompileOnly runs CompileToLines and writes the lines to outputPath. Nothing
// is written after an error.
Status CompileOnly(const std::string& inputPath, const std::string& outputPath, std::ostream& out);

}  // namespace tvx
