// The optional third stage of a compile (-O). Takes the CompiledCode; gives
// it back with the optimizable lines of the main code rewritten by the
// optimizer, the origins and the functions' spans following the lines.
#pragma once

#include "compiler/compiled_code.h"
#include "compiler/context.h"

namespace tvx {

void OptimizeCode(CompiledCode& code, CompilerContext& ctx);

}  // namespace tvx
