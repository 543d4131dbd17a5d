// What a source line compiles to: its assembler lines with the bytes and
// cycles of each, for a hover.
#pragma once

#include <string>

#include "driver/pipeline.h"

namespace tvx::lsp {

// Markdown: the generated lines of the statement at file:line (1-based)
// with each line's bytes and cycles and the totals; empty when the line
// generated no code.
std::string StatementCodeMarkdown(const CompiledProgram& prog, const std::string& file, int line);

}  // namespace tvx::lsp
