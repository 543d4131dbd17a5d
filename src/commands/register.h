#pragma once

#include "compiler/compiler.h"

namespace tvx {

// Registers every statement, in the order in which the compile driver
// matches lines against them (the first whose form a line has takes it).
// Fails only when two statements state the same keyword.
Status RegisterCommands(Compiler& compiler);

}  // namespace tvx
