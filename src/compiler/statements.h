// The first stage of a compile. Takes the preprocessed lines; gives the
// CompiledCode: every statement's echo comment and code, the assembler
// blocks (in the main code or deferred), the scripts' output, and the source
// origin of each line, the functions and the optimizable code as data.
// Errors are reported to the context's diagnostics.
#pragma once

#include <vector>

#include "compiler/statement.h"
#include "compiler/compiled_code.h"
#include "compiler/context.h"
#include "preproc/line.h"
#include "util/result.h"

namespace tvx {

// IF, WHILE, FOR and SWITCH blocks open at once.
inline constexpr size_t kMaxBlockDepth = 1000;

// Without trackOrigins no origins are kept (nothing will ask for them).
Result<CompiledCode> CompileStatements(const std::vector<Line>& lines, CompilerContext& ctx,
                                       StatementRegistry& registry, bool trackOrigins);

}  // namespace tvx
