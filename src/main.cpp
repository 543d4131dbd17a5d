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

// The compiled program is left to the process exit instead of being freed
// block by block, which saves time on a large program; under
// AddressSanitizer it is freed, so that the leak checker reports real leaks
// only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaveProgramToExit = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeaveProgramToExit = false;
#else
constexpr bool kLeaveProgramToExit = true;
#endif
#else
constexpr bool kLeaveProgramToExit = true;
#endif

int main(int argc, char** argv) {
  tvx::smallalloc::Init();
  std::vector<std::string> args(argv + 1, argv + argc);
  tvx::InstallInterruptCleanup();
  tvx::LeaveCompiledProgramsToExit(kLeaveProgramToExit);
#ifdef TEVIX_WITH_LSP
  tvx::gLanguageServerCommand = &tvx::lsp::RunLanguageServer;
#endif
  int code = tvx::RunMain(args, tvx::StdOut(), tvx::StdErr());
  tvx::StdOut().Flush();
  return code;
}
