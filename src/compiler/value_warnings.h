// Warnings where a value silently changes: a constant too big for the BYTE
// it goes into, and a jump or origin in the zero page or the stack page,
// where a BASIC line number used as a target would land. Each warning can
// be switched off for a region with its pragma.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "preproc/line.h"

namespace tvx {

struct CompilerContext;

inline constexpr const char* kIgnoreTruncationPragma = "_P_IGNORE_TRUNCATION";
inline constexpr const char* kIgnoreLowAddressPragma = "_P_IGNORE_LOW_ADDRESS";

// The warning for constant `value` stored into the BYTE `var` by statement
// `keyword`, or "" when it fits.
std::string ByteTruncationWarning(const Line& line, std::string_view keyword, int64_t value, std::string_view var);

// The warning for a GOTO or GOSUB to, or an ORIGIN at, `address`, or ""
// when the address lies above the stack page.
std::string LowAddressWarning(const Line& line, std::string_view keyword, uint16_t address);

// Prints a non-empty warning on standard error unless `pragma` is on for
// the line.
void EmitWarning(const CompilerContext& ctx, const Line& line, const char* pragma, const std::string& warning);

}  // namespace tvx
