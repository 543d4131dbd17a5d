// The tevix-run command: runs a .prg headlessly in the C64 mode of the
// simulator, prints its output and the memory bytes asked for with --peek.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/out.h"

namespace tvx::sim {

// Exit codes of tevix-run.
inline constexpr int kExitReturned = 0;
inline constexpr int kExitUsage = 1;  // bad arguments or unreadable file
inline constexpr int kExitCycleLimit = 3;
inline constexpr int kExitStopped = 4;  // BRK, undocumented opcode, unhandled ROM call

// The clock of a PAL C64's processor, in cycles per second.
inline constexpr uint64_t kPalClockHz = 985248;

// The line --stats prints: "tevix-run: N instructions, N cycles, T ms at
// 985248 Hz" with the time to three decimals.
std::string RunStatsLine(uint64_t instructions, uint64_t cycles);

// Runs tevix-run with args (without the program name); returns the exit code.
int TevixRunMain(const std::vector<std::string>& args, Out& out, Out& err);

// Parses "$c000", "0xc000" or decimal "49152".
std::optional<uint64_t> ParseRunNumber(std::string_view text);

}  // namespace tvx::sim
