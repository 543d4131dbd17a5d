#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/asmlines.h"
#include "compiler/operand.h"

namespace tvx {

// The lines that copy a source operand into a destination variable (also
// used by FOR and the word copy of the shift statements), appended to out
// or returned.
void GenerateAssignmentInto(const OperandInfo& src, std::string_view dest, VarKind destKind, AsmLines& out);
std::vector<std::string> GenerateAssignment(const OperandInfo& src, const std::string& dest, VarKind destKind);

}  // namespace tvx
