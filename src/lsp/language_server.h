// `tevix lsp`: the language server on standard input and output.
#pragma once

#include <string>
#include <vector>

#include "util/out.h"

namespace tvx::lsp {

// Serves one client until it sends exit or closes its end. Returns the exit
// code: 0 after shutdown and exit, 1 otherwise, 2 for a bad argument.
int RunLanguageServer(const std::vector<std::string>& args, Out& out, Out& err);

}  // namespace tvx::lsp
