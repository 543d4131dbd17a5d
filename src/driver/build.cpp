#include "driver/build.h"

#include <unistd.h>

#include <cerrno>

#include "driver/acme.h"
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
  if (Status st = CompileOnly(input, asmFile, out); !st.ok()) return Wrapf(st.error(), "compilation failed: %w");
  if (Status st = RunACME(asmFile, output, noCbm, out); !st.ok()) return Wrapf(st.error(), "assembly failed: %w");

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
