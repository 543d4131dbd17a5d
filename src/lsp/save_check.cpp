#include "lsp/save_check.h"

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <tuple>

#include "driver/acme_hints.h"
#include "driver/acme_messages.h"
#include "driver/process.h"
#include "driver/write_output.h"

namespace tvx::lsp {
namespace {

// A folder of its own for one assembler run, removed with what it holds.
struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tevix-lsp-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~TempDir() {
    if (path.empty()) return;
    for (const char* f : {"/program.asm", "/program.prg"}) unlink((path + f).c_str());
    rmdir(path.c_str());
  }
};

}  // namespace

std::vector<Diagnostic> AssemblerDiagnostics(const CompiledProgram& prog) {
  std::vector<Diagnostic> out;
  std::string acme = FindOnPath("acme");
  if (acme.empty()) return out;
  TempDir dir;
  if (dir.path.empty()) return out;
  std::string asmFile = dir.path + "/program.asm";
  if (!WriteOutputText(asmFile, prog.lines.Text()).ok()) return out;
  std::string errText;
  Status st = RunProgramCapture(acme, {"-o", dir.path + "/program.prg", "-f", "cbm", asmFile}, &errText);
  (void)st;  // a failed run is told by its messages
  std::set<std::tuple<bool, int32_t, std::string>> seen;
  AcmeNameHints nameHints(prog);
  for (const AcmeMessage& m : ParseAcmeMessages(errText)) {
    if (m.file != asmFile || m.line < 1 || static_cast<size_t>(m.line) > prog.origins.size()) continue;
    int32_t origin = prog.origins[static_cast<size_t>(m.line) - 1];
    if (origin < 0 || static_cast<size_t>(origin) >= prog.pre.lines.size()) continue;
    if (!seen.insert({m.isError, origin, m.text}).second) continue;  // ACME repeats itself on every pass
    const Line& line = prog.pre.lines[static_cast<size_t>(origin)];
    Diagnostic d;
    d.severity = m.isError ? Severity::Error : Severity::Warning;
    d.file = std::string(line.filename);
    d.line = line.lineNo;
    d.message = "assembler: " + m.text;
    auto addHint = [&](std::string message) {
      Diagnostic hint;
      hint.severity = Severity::Hint;
      hint.file = d.file;
      hint.line = d.line;
      hint.message = std::move(message);
      d.related.push_back(std::move(hint));
    };
    if (IsBranchOutOfRange(m)) {
      addHint("#PRAGMA _P_USE_LONG_JUMP 1 before this statement builds its branches as long jumps");
    }
    if (std::string near = nameHints.For(m); !near.empty()) addHint(std::move(near));
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace tvx::lsp
