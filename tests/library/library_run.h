// Helpers for the library tests: several cases in one program, each case's
// printed output told apart from the others.
#pragma once

#include <string>
#include <vector>

#include "runtime/run_tvx.h"

namespace tvx::harness {

// The output of one run of PrintedPerCase.
struct PrintedCases {
  TvxRunResult run;
  std::vector<std::string> printed;  // raw PETSCII per case; empty when the run failed
};

// Runs `prelude` (c64start and the includes), then the code of every case,
// each followed by a byte $ff sent through CHROUT, and splits the printed
// bytes at those markers.
PrintedCases PrintedPerCase(const std::string& prelude, const std::vector<std::string>& cases,
                            const TvxRunOptions& options = {});

}  // namespace tvx::harness
