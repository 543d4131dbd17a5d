// CompileProgram: like CompileSourceLines, but through the real
// preprocessor (directives, includes of the embedded library, ASM and
// SCRIPT blocks), with the source written to a temporary file.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/register.h"
#include "commands/testing.h"
#include "compiler/compiler.h"
#include "preproc/hybridfilereader.h"
#include "preproc/preproc.h"
#include "util/out.h"

namespace tvx::testing {

Outcome CompileProgram(const std::string& source, const std::string& filename, bool optimize) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "tevix-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  Outcome o;
  if (!mkdtemp(buf.data())) {
    o.error = "cannot make a temporary directory";
    return o;
  }
  fs::path dir(buf.data());
  fs::path path = dir / filename;
  {
    std::ofstream f(path, std::ios::binary);
    f << source;
  }
  StringOut outBuf, errBuf;
  {
    Redirect toOut(StdOut(), outBuf);
    Redirect toErr(StdErr(), errBuf);
    auto reader = NewHybridFileReader();
    auto pre = PreProcess(path.string(), reader.get(), StdOut());
    if (!pre) {
      o.error = pre.error().message;
      o.halted = pre.error().Is(ErrorKind::Halt);
    } else {
      auto ctx = NewCompilerContext(pre->pragma);
      ctx->optimize = optimize;
      ctx->diagnostics = DiagnosticSink::PrintTo(StdOut(), StdErr());
      Compiler compiler(*ctx);
      EXPECT_TRUE(RegisterCommands(compiler).ok());
      auto r = compiler.Compile(pre->lines);
      o.ok = r.ok();
      if (r.ok()) {
        o.lines = std::move(*r);
        for (int32_t k : compiler.LineOrigins()) {
          if (k < 0) {
            o.origins.emplace_back(0, "");
          } else {
            const Line& l = pre->lines[static_cast<size_t>(k)];
            o.origins.emplace_back(l.lineNo, l.text);
          }
        }
      } else {
        o.error = r.error().message;
      }
    }
  }
  o.out = outBuf.Str();
  o.err = errBuf.Str();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return o;
}

}  // namespace tvx::testing
