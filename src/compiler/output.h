// The last stage of a compile. Takes the CompiledCode and the context's
// symbols and strings; gives the AsmOutput: the output file's lines in their
// fixed order of sections (heading, constants, absolutes, main code,
// variables, constant strings, deferred ASM blocks), each line's origin when
// tracked, where each section lies and where each function's code lies.
#pragma once

#include <cstddef>
#include <vector>

#include "compiler/compiled_code.h"
#include "compiler/context.h"

namespace tvx {

AsmOutput AssembleOutput(CompiledCode code, const CompilerContext& ctx);

// The data sections of the output (constants, absolutes, variables),
// appended to out; the symbols of the functions in skip are left out. With
// `from`, each added line's symbol position in the table is added to it
// (SIZE_MAX for the heading and empty lines).
void GenerateConstants(const SymbolTable& table, const NameSet& skip, AsmLines& out,
                       std::vector<size_t>* from = nullptr);
void GenerateAbsolutes(const SymbolTable& table, const NameSet& skip, AsmLines& out,
                       std::vector<size_t>* from = nullptr);
void GenerateVariables(const SymbolTable& table, const NameSet& skip, AsmLines& out,
                       std::vector<size_t>* from = nullptr);

}  // namespace tvx
