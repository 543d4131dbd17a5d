// The command-line driver: version query, help, the build and compile
// subcommands and the smart default mode.
#pragma once

#include <string>
#include <vector>

#include "util/out.h"
#include "util/result.h"

namespace tvx {

inline constexpr const char* kVersion = "1.4";

// RunMain runs the program with args (without the program name), writing to
// out and err, and returns the process exit code: 0 success, 1 failure,
// 2 a #HALT stop or a subcommand flag error.
int RunMain(const std::vector<std::string>& args, Out& out, Out& err);

// The `lsp` subcommand, set by a program that has the language server
// linked in (nullptr: not available).
using SubcommandFn = int (*)(const std::vector<std::string>& args, Out& out, Out& err);
extern SubcommandFn gLanguageServerCommand;

void PrintBanner(Out& out);
void PrintUsage(Out& out);

// HandleError reports a fatal error and gives the exit code to end with.
int HandleError(const Error& e, Out& out, Out& err);

}  // namespace tvx
