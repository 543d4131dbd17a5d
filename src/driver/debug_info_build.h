// The debug information of a built program, made from the compiled program,
// ACME's report ranges and its label list (VICE format), and the program file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "debug/debug_info.h"
#include "driver/acme_report.h"
#include "driver/pipeline.h"

namespace tvx {

// prog must have been compiled with its symbols kept; labels is the text of
// ACME's --vicelabels file; prg the program file's bytes (with the load
// address in front).
debug::DebugInfo BuildDebugInfo(const CompiledProgram &prog, const std::vector<ReportRange> &ranges,
                                std::string_view labels, std::string_view prg);

}  // namespace tvx
