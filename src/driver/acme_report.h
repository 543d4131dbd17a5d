// ACME's report listing (its -r option) turned into a source map: which
// .tvx line's code each address of the program holds.
//
// The report lists every line of every source file ACME read:
//   ; ******** Source: game.asm
//       12  0810 a901               \tlda #1
// the line number (6 columns), two blanks, the address (4 hex digits), a
// blank and the bytes in hex (at most 8 shown, longer runs end in "..."),
// padded to column 32, then the line. Lines without bytes leave the address
// and bytes blank.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/pipeline.h"
#include "util/sourcemap.h"

namespace tvx {

// The bytes of one line of the top-level file.
struct ReportRange {
  int asmLine = 0;  // 1-based line of the top-level file
  uint16_t first = 0;
  uint16_t last = 0;
};

// The address ranges in the report. Bytes of an included file count for
// the line of the top-level file that includes it. A run longer than the
// listing shows reaches up to the next listed address, unless the program
// counter was set in between, or to progEnd (the program's last address)
// after the last listed line.
std::vector<ReportRange> ParseAcmeReport(std::string_view report, uint16_t progEnd);

// The source map of a compiled program from its report ranges: ranges of
// one source line that follow each other are joined; ordered by address.
std::vector<SourceMapEntry> BuildSourceMap(const std::vector<ReportRange>& ranges, const CompiledProgram& prog);

}  // namespace tvx
