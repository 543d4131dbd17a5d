// Naming of output files from the input path.
#pragma once

#include <string>

namespace tvx {

// DefaultOutputName gives the output file for an input path: it lies in the
// current directory, so only the last path element (after the last '/' or
// '\') is kept; the input's extension (from its last '.', when no slash
// follows it) is replaced by newExt (".prg" or ".asm").
//   src/game.tvx -> game.prg, game -> game.prg, my.dir/game -> game.prg,
//   game.rev2.tvx -> game.rev2.prg
std::string DefaultOutputName(const std::string& input, const std::string& newExt);

// EnsureExtension appends ext unless path, lower-cased, already ends in it:
// game -> game.prg, GAME.PRG stays, out.txt -> out.txt.asm.
std::string EnsureExtension(const std::string& path, const std::string& ext);

// HasExtensionFold tells whether path ends in ext, ignoring ASCII case.
bool HasExtensionFold(const std::string& path, const std::string& ext);

}  // namespace tvx
