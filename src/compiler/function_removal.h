// The fourth stage of a compile. Takes the CompiledCode; marks each function
// referenced or not, cuts the functions that are never called and marked
// for removal (#PRAGMA _P_REMOVE_UNUSED) out of the main code with their
// lines' origins, and reports each removal as a note.
#pragma once

#include "compiler/compiled_code.h"
#include "compiler/context.h"

namespace tvx {

void RemoveUnusedFunctions(CompiledCode& code, const CompilerContext& ctx);

}  // namespace tvx
