// On save: the compiled program assembled by ACME (when it is on the PATH)
// and ACME's messages placed at the source lines their assembler lines came
// from, as `tevix build` shows them.
#pragma once

#include <vector>

#include "driver/pipeline.h"
#include "util/diagnostic.h"

namespace tvx::lsp {

// Nothing when ACME is not on the PATH or assembles without a message.
std::vector<Diagnostic> AssemblerDiagnostics(const CompiledProgram& prog);

}  // namespace tvx::lsp
