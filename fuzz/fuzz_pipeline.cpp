// The whole compiler, from source text to assembler text: preprocessor,
// compile driver, every statement and script blocks. The input holds one or
// more files separated by lines "%%": the first is main.tvx, the next 1.tvx,
// 2.tvx and so on, so that #INCLUDE "1.tvx" reads the second; angle-bracket
// includes read the embedded library.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "driver/pipeline.h"
#include "preproc/memoryfilereader.h"
#include "util/out.h"

namespace {

std::map<std::string, std::string> SplitFiles(std::string_view input) {
  std::map<std::string, std::string> files;
  int n = 0;
  for (;;) {
    size_t sep = input.find("\n%%\n");
    std::string name = n == 0 ? "main.tvx" : std::to_string(n) + ".tvx";
    files[name] = std::string(input.substr(0, sep));
    if (sep == std::string_view::npos) break;
    input.remove_prefix(sep + 4);
    ++n;
  }
  return files;
}

}  // namespace

// Swallows the error context, warnings and progress lines.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tvx::StdOut() = tvx::Out::Discard();
  tvx::StdErr() = tvx::Out::Discard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvx::MemoryFileReader reader(SplitFiles(std::string_view(reinterpret_cast<const char*>(data), size)));
  tvx::Out progress = tvx::Out::Discard();
  auto lines = tvx::CompileToLines("main.tvx", &reader, progress);
  if (lines.ok() && lines->Empty()) __builtin_trap();  // a compiled program always has its frame
  return 0;
}
