#include "driver/build.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "driver/acme.h"
#include "driver/interrupt.h"
#include "driver/output_names.h"
#include "driver/pipeline.h"
#include "driver/process.h"
#include "driver/write_output.h"

namespace tvx {

Status Build(const std::string& input, const std::string& output, bool keepAsm, bool noCbm, std::ostream& out) {
  if (Status st = CheckACMEAvailable(); !st.ok()) return st;

  // ACME would write the program over the source file.
  if (SameFile(input, output)) return Errorf("output file %s is the input file", output);

  std::string asmFile = DefaultOutputName(input, ".asm");
  // The intermediate file belongs to the build: one left from an earlier
  // run no longer matches the source when this build fails before writing
  // it, and one made by an interrupted build is not kept (unless asked to).
  // The input itself is never removed.
  bool asmIsInput = SameFile(input, asmFile);
  std::optional<RemoveOnInterrupt> asmGuard;
  if (!asmIsInput && !keepAsm) asmGuard.emplace(asmFile);
  if (Status st = CompileOnly(input, asmFile, out); !st.ok()) {
    if (!asmIsInput) unlink(asmFile.c_str());
    return Wrapf(st.error(), "compilation failed: %w");
  }

  // A program file that ACME made or changed in a failed or interrupted run
  // may be cut short; an untouched one is left as it was.
  RemoveIfChangedOnInterrupt prgGuard(output);
  if (Status st = RunACME(asmFile, output, noCbm, out); !st.ok()) {
    if (prgGuard.Changed()) unlink(output.c_str());
    return Wrapf(st.error(), "assembly failed: %w");
  }

  if (keepAsm) {
    out << Sprintf("Intermediate assembly file kept: %s\n", asmFile);
    return Ok();
  }
  if (unlink(asmFile.c_str()) != 0) {
    return Wrapf(Errorf("remove %s: %s", asmFile, SystemErrorText(errno)), "failed to remove assembly file: %w");
  }
  return Ok();
}

}  // namespace tvx
