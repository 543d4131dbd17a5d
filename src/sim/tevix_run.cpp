#include "sim/tevix_run.h"

#include "debug/run_tools.h"
#include "sim/card_storage.h"
#include "sim/picture.h"
#include "sim/png_file.h"
#include "sim/screen_text.h"
#include "sim/prg.h"
#include "sim/runner.h"
#include "sim/sd_card.h"
#include "util/flags.h"
#include "util/readfile.h"
#include "util/sourcemap.h"

#include <fmt/format.h>

#include <iostream>

namespace tvx::sim {
namespace {

// tevix-run's flags, in the order of the usage text.
const std::vector<FlagSpec> kRunFlags = {
    {"input", {}, FlagKind::Value,
     "bytes handed out by CHRIN ($ffcf) and GETIN ($ffe4);\na line feed reads as RETURN (13)", "TEXT"},
    {"max-cycles", {}, FlagKind::Value, "stop after N cycles (default 100000000)", "N"},
    {"peek", {}, FlagKind::Value,
     "after the run print LEN bytes (default 1) from ADDR,\nas \"$c000: 04 f9\"; may be repeated", "ADDR[:LEN]"},
    {"mmc64", {}, FlagKind::Value,
     "put a card with this image into the MMC64 cartridge at\n$df10-$df13; every block the program writes goes to the\n"
     "file at once (without it the slot is empty)",
     "IMAGE"},
    {"mmc64-readonly", {}, FlagKind::Switch, "set the card's write-protect tab: the file is not written", ""},
    {"stats", {}, FlagKind::Switch,
     "after the run print on standard error the instructions\nand cycles executed and the time they take on a PAL C64",
     ""},
    {"map", {}, FlagKind::Value,
     "a source map (tevix build -source-map FILE): when the\nprogram stops early, show the source line it stopped in",
     "FILE"},
    {"screen", {}, FlagKind::Switch,
     "after the run print the 40x25 text screen as Unicode\ntext, reverse characters between {RVS ON} and {RVS OFF}", ""},
    {"screenshot", {}, FlagKind::Value,
     "after the run write the picture the VIC-II shows as a\nPNG file (384x272, the screen window at 32,36)", "FILE"},
    {"frames", {}, FlagKind::Value,
     "end the run normally after N PAL frames (312 lines of\n63 cycles), for programs that never return", "N"},
    {"debug-info", {}, FlagKind::Value, "debug information (tevix build --debug-info FILE) for\nthe profile", "FILE"},
    {"profile", {}, FlagKind::Switch,
     "after the run print on standard error the source lines\nthat took the most cycles and each FUNC's cycles", ""},
    {"profile-out", {}, FlagKind::Value, "write the profile in callgrind's format", "FILE"},
    {"dap", {}, FlagKind::Switch,
     "speak the Debug Adapter Protocol on standard input and\noutput; the program comes with the launch request", ""},
    {"help", {"-h", "-help"}, FlagKind::Help, "show this text", ""},
};

// Flags take two dashes, a switch takes no value, and flags and the program
// may come in any order.
const FlagRules kRunRules{.dashes = FlagDashes::Two,
                          .switchTakesText = false,
                          .helpIgnoresValue = false,
                          .argumentEndsFlags = false};

// The column the flags' help starts in.
constexpr size_t kUsageColumn = 21;

// The usage text around the flag list.
constexpr std::string_view kUsageHead =
    "usage: tevix-run [--input TEXT] [--max-cycles N] [--peek ADDR[:LEN]]...\n"
    "                 [--mmc64 IMAGE [--mmc64-readonly]] [--stats] [--map FILE]\n"
    "                 [--screen] [--screenshot FILE.png] [--frames N] PROGRAM.prg\n"
    "       tevix-run --debug-info FILE [--profile] [--profile-out FILE] [...] PROGRAM.prg\n"
    "       tevix-run --dap\n"
    "\n"
    "Runs a C64 program on a simulated 6502 until its top level returns with RTS,\n"
    "then prints what it printed and the memory bytes asked for.\n"
    "\n";
constexpr std::string_view kUsageTail =
    "\n"
    "Numbers may be written as $c000, 0xc000 or decimal.\n"
    "Exit codes: 0 the program returned (or ran its --frames), 1 bad arguments,\n"
    "an unreadable file or an unwritable picture,\n"
    "3 cycle limit reached, 4 BRK, undocumented opcode or unhandled ROM call.\n";

std::string Usage() {
  return std::string(kUsageHead) + FormatFlagList(kRunFlags, kRunRules, kUsageColumn) + std::string(kUsageTail);
}

// About 24 days of C64 time; keeps frames times cycles far from overflow.
constexpr uint64_t kMaxFrames = 100'000'000;

struct Peek {
  uint16_t addr = 0;
  unsigned len = 1;
};

struct Args {
  std::string input;
  uint64_t maxCycles = kDefaultMaxCycles;
  std::vector<Peek> peeks;
  std::string map;
  std::string program;
  std::string mmc64Image;
  bool mmc64Readonly = false;
  bool stats = false;
  bool screen = false;
  std::string screenshot;
  uint64_t frames = 0;
  bool help = false;
  std::string debugInfo;
  bool profile = false;
  std::string profileOut;
  bool dap = false;
};

// Parses args into *parsed; returns an error message or "". The values are
// checked in command-line order, so the first problem on the line is named.
std::string ParseArgs(const std::vector<std::string>& args, Args* parsed) {
  ParsedFlags flags = ParseFlags(kRunFlags, kRunRules, args);
  std::vector<std::string> positional;
  std::string runOption;  // the first option other than --dap
  for (const FlagItem& item : flags.items) {
    if (item.flag == nullptr) {
      positional.push_back(item.value);
      continue;
    }
    const std::string& name = item.flag->name;
    const std::string& value = item.value;
    if (name != "dap" && runOption.empty()) runOption = item.spelling;
    if (name == "stats") {
      parsed->stats = true;
    } else if (name == "screen") {
      parsed->screen = true;
    } else if (name == "profile") {
      parsed->profile = true;
    } else if (name == "dap") {
      parsed->dap = true;
    } else if (name == "mmc64-readonly") {
      parsed->mmc64Readonly = true;
    } else if (name == "debug-info") {
      parsed->debugInfo = value;
    } else if (name == "profile-out") {
      parsed->profileOut = value;
    } else if (name == "input") {
      parsed->input = value;
    } else if (name == "map") {
      parsed->map = value;
    } else if (name == "mmc64") {
      if (value.empty()) return "option --mmc64 needs an image file name";
      parsed->mmc64Image = value;
    } else if (name == "screenshot") {
      if (value.empty()) return "option --screenshot needs a file name";
      parsed->screenshot = value;
    } else if (name == "frames") {
      auto n = ParseRunNumber(value);
      if (!n || *n == 0 || *n > kMaxFrames) {
        return fmt::format("invalid --frames \"{}\": want a number from 1 to {}", value, kMaxFrames);
      }
      parsed->frames = *n;
    } else if (name == "max-cycles") {
      auto n = ParseRunNumber(value);
      if (!n || *n == 0) return fmt::format("invalid --max-cycles \"{}\": want a positive number", value);
      parsed->maxCycles = *n;
    } else {
      std::string_view text = value;
      Peek peek;
      size_t colon = text.find(':');
      auto addr = ParseRunNumber(text.substr(0, colon));
      if (!addr || *addr > 0xffff) {
        return fmt::format("invalid --peek \"{}\": want an address from 0 to $ffff", value);
      }
      peek.addr = static_cast<uint16_t>(*addr);
      if (colon != std::string_view::npos) {
        auto len = ParseRunNumber(text.substr(colon + 1));
        if (!len || *len == 0 || *len > 0x10000 - *addr) {
          return fmt::format("invalid --peek \"{}\": want a length from 1 up to the end of memory", value);
        }
        peek.len = static_cast<unsigned>(*len);
      }
      parsed->peeks.push_back(peek);
    }
  }
  if (flags.error) {
    const FlagError& e = *flags.error;
    if (e.kind == FlagErrorKind::MissingValue) return fmt::format("option {} needs a value", e.spelling);
    if (e.kind == FlagErrorKind::UnexpectedValue) return fmt::format("option {} takes no value", e.spelling);
    return fmt::format("unknown option {}", e.spelling);
  }
  if (flags.help) {
    parsed->help = true;
    return "";
  }
  if (parsed->mmc64Readonly && parsed->mmc64Image.empty()) return "--mmc64-readonly needs --mmc64 IMAGE";
  if (parsed->dap) {
    if (!positional.empty()) return "--dap takes its program from the launch request, not the command line";
    if (!runOption.empty()) return fmt::format("option {} is not used with --dap", runOption);
    return "";
  }
  if ((parsed->profile || !parsed->profileOut.empty()) && parsed->debugInfo.empty()) {
    return "--profile and --profile-out need --debug-info FILE";
  }
  if (positional.empty()) return "missing PROGRAM.prg";
  if (positional.size() > 1) return fmt::format("unexpected argument \"{}\"", positional[1]);
  parsed->program = positional[0];
  return "";
}

// "A=$01 X=$00 Y=$00 SP=$fd P=$34"
std::string RegisterText(const Registers& r) {
  return fmt::format("A=${:02x} X=${:02x} Y=${:02x} SP=${:02x} P=${:02x}", r.a, r.x, r.y, r.sp, r.p);
}

// Where a run that stopped early stopped, in source terms: the line whose
// code holds the program counter, or, inside a ROM routine that the program
// called with JSR, the line of the call.
void PrintStopPlace(const C64RunResult& run, const std::vector<SourceMapEntry>& map, Out& err) {
  const Registers& r = run.regs;
  const Memory& mem = *run.memory;
  std::string regs = RegisterText(r);
  if (const SourceMapEntry* e = FindInSourceMap(map, r.pc)) {
    err << fmt::format("{}:{}: stopped at ${:04x}: {}\n{:5} | {}\n", e->file, e->line, r.pc, regs, e->line, e->text);
    return;
  }
  // A JSR pushed its own address + 2; the call is 3 bytes before the return.
  uint16_t ret = static_cast<uint16_t>(mem[static_cast<uint16_t>(0x100 + static_cast<uint8_t>(r.sp + 1))] |
                                       mem[static_cast<uint16_t>(0x100 + static_cast<uint8_t>(r.sp + 2))] << 8);
  auto call = static_cast<uint16_t>(ret - 2);
  bool calledHere = mem[call] == 0x20 &&
                    (mem[static_cast<uint16_t>(call + 1)] | mem[static_cast<uint16_t>(call + 2)] << 8) == r.pc;
  if (const SourceMapEntry* e = calledHere ? FindInSourceMap(map, call) : nullptr) {
    err << fmt::format("{}:{}: stopped at ${:04x}, called from ${:04x}: {}\n{:5} | {}\n", e->file, e->line, r.pc,
                       call, regs, e->line, e->text);
    return;
  }
  err << fmt::format("tevix-run: no source line for ${:04x}: {}\n", r.pc, regs);
}

}  // namespace

std::optional<uint64_t> ParseRunNumber(std::string_view text) {
  unsigned base = 10;
  if (text.starts_with("$")) {
    base = 16, text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16, text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char ch : text) {
    unsigned digit;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (base == 16 && ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (base == 16 && ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

int TevixRunMain(const std::vector<std::string>& args, Out& out, Out& err) {
  Args parsed;
  if (std::string problem = ParseArgs(args, &parsed); !problem.empty()) {
    err << "tevix-run: " << problem << "\n" << Usage();
    return kExitUsage;
  }
  if (parsed.help) {
    out << Usage();
    return kExitReturned;
  }
  if (parsed.dap) return debug::RunDebugAdapter(0, std::cout, err);
  auto prg = ReadPrgFile(parsed.program);
  if (!prg.ok()) {
    err << "tevix-run: " << prg.error().message << "\n";
    return kExitUsage;
  }
  std::vector<SourceMapEntry> map;
  if (!parsed.map.empty()) {
    std::string mapText;
    if (ReadWholeFile(parsed.map, &mapText) != ReadFileStatus::Ok) {
      err << fmt::format("tevix-run: cannot open source map \"{}\"\n", parsed.map);
      return kExitUsage;
    }
    auto entries = ParseSourceMap(mapText);
    if (!entries.ok()) {
      err << fmt::format("tevix-run: {}: {}\n", parsed.map, entries.error().message);
      return kExitUsage;
    }
    map = std::move(entries).value();
  }

  std::unique_ptr<SdCard> card;
  if (!parsed.mmc64Image.empty()) {
    auto storage = CardStorage::OpenFile(parsed.mmc64Image, parsed.mmc64Readonly);
    if (!storage.ok()) {
      err << "tevix-run: " << storage.error().message << "\n";
      return kExitUsage;
    }
    card = std::make_unique<SdCard>(std::move(*storage),
                                    SdCardOptions{.writeProtected = parsed.mmc64Readonly});
  }

  C64RunOptions options{
      .input = parsed.input, .maxCycles = parsed.maxCycles, .card = card.get(), .frames = parsed.frames};
  std::optional<debug::ProfileRun> profile;
  if (parsed.profile || !parsed.profileOut.empty()) {
    auto started = debug::StartProfile(parsed.program, parsed.debugInfo);
    if (!started.ok()) {
      err << "tevix-run: " << started.error().message << "\n";
      return kExitUsage;
    }
    profile.emplace(std::move(started).value());
  }
  C64RunResult run = profile ? profile->Run(*prg, options) : RunC64(*prg, options);
  std::string text = PetsciiToText(run.output);
  out << text;
  if (!parsed.peeks.empty() && !text.empty() && text.back() != '\n') out << '\n';
  for (const Peek& peek : parsed.peeks) {
    std::string line = fmt::format("${:04x}:", peek.addr);
    for (unsigned k = 0; k < peek.len; ++k) {
      line += fmt::format(" {:02x}", (*run.memory)[static_cast<uint16_t>(peek.addr + k)]);
    }
    out << line << '\n';
  }
  if (parsed.screen) {
    if (parsed.peeks.empty() && !text.empty() && text.back() != '\n') out << '\n';
    out << ScreenText(*run.memory);
  }
  out.Flush();

  bool pictureFailed = false;
  if (!parsed.screenshot.empty()) {
    if (Status st = WritePng(RenderPicture(*run.memory), parsed.screenshot); !st.ok()) {
      err << "tevix-run: " << st.error().message << "\n";
      pictureFailed = true;
    }
  }
  if (!run.Ended()) {
    err << "tevix-run: " << run.message << "\n";
    if (!parsed.map.empty()) PrintStopPlace(run, map, err);
  }
  if (parsed.stats) err << RunStatsLine(run.instructions, run.cycles) << "\n";
  if (profile) {
    if (parsed.profile) err << profile->Report();
    if (!parsed.profileOut.empty()) {
      if (Status st = profile->WriteCallgrind(parsed.profileOut, parsed.program); !st.ok()) {
        err << "tevix-run: " << st.error().message << "\n";
        return kExitUsage;
      }
    }
  }
  if (pictureFailed) return kExitUsage;
  if (run.framesDone) return kExitReturned;
  switch (run.reason) {
    case StopReason::Returned:
      return kExitReturned;
    case StopReason::CycleLimit:
      return kExitCycleLimit;
    default:
      return kExitStopped;
  }
}

std::string RunStatsLine(uint64_t instructions, uint64_t cycles) {
  double ms = static_cast<double>(cycles) * 1000.0 / static_cast<double>(kPalClockHz);
  return fmt::format("tevix-run: {} instructions, {} cycles, {:.3f} ms at {} Hz", instructions, cycles, ms,
                     kPalClockHz);
}

}  // namespace tvx::sim
