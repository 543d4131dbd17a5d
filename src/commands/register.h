#pragma once

#include "compiler/compiler.h"

namespace tvx {

// Registers one handler of each statement type, in the order in which the
// compile driver offers lines to them (the first that accepts a line wins).
void RegisterCommands(Compiler& compiler);

}  // namespace tvx
