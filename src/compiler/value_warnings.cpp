#include "compiler/value_warnings.h"

#include "compiler/context.h"
#include "util/format.h"
#include "util/out.h"

namespace tvx {

std::string ByteTruncationWarning(const Line& line, std::string_view keyword, int64_t value, std::string_view var) {
  if (value >= 0 && value <= 255) return "";
  return Sprintf("%s:%d: warning: %s: constant %d does not fit in BYTE '%s'; %d is stored", line.filename,
                 line.lineNo, keyword, value, var, value & 0xff);
}

std::string LowAddressWarning(const Line& line, std::string_view keyword, uint16_t address) {
  if (address >= 0x200) return "";
  if (keyword == "ORIGIN") {
    return Sprintf("%s:%d: warning: ORIGIN $%04x puts code in the zero page or the stack page; "
                   "to name a place to jump to, use LABEL",
                   line.filename, line.lineNo, address);
  }
  return Sprintf("%s:%d: warning: %s %d jumps to address $%04x in the zero page or the stack page, not to a "
                 "BASIC line; mark the target with LABEL name and write %s name",
                 line.filename, line.lineNo, keyword, address, address, keyword);
}

void EmitWarning(const CompilerContext& ctx, const Line& line, const char* pragma, const std::string& warning) {
  if (warning.empty() || ctx.pragmaSets.IsOn(line, pragma)) return;
  StdErr() << warning << "\n";
}

}  // namespace tvx
