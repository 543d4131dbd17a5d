#pragma once

#include <string>
#include <vector>

#include "compiler/operand.h"

namespace tvx {

// The lines that copy a source operand into a destination variable (also
// used by the word copy of the shift statements).
std::vector<std::string> GenerateAssignment(const OperandInfo& src, const std::string& dest, VarKind destKind);

}  // namespace tvx
