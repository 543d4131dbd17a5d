// tevix: compiles .tvx programs for the Commodore 64 into ACME assembler
// source, and in build mode into .prg program files.
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/pipeline.h"
#include "util/out.h"
#include "util/small_alloc.h"
#include "driver/interrupt.h"
#ifdef TEVIX_WITH_LSP
#include "lsp/language_server.h"
#endif

int main(int argc, char** argv) {
  tvx::smallalloc::Init();
  std::vector<std::string> args(argv + 1, argv + argc);
  tvx::InstallInterruptCleanup();
  tvx::LeaveCompiledProgramsToExit(true);
#ifdef TEVIX_WITH_LSP
  tvx::gLanguageServerCommand = &tvx::lsp::RunLanguageServer;
#endif
  int code = tvx::RunMain(args, tvx::StdOut(), tvx::StdErr());
  tvx::StdOut().Flush();
  return code;
}
