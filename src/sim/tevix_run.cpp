#include "sim/tevix_run.h"

#include "debug/run_tools.h"
#include "sim/card_storage.h"
#include "sim/picture.h"
#include "sim/png_file.h"
#include "sim/screen_text.h"
#include "sim/prg.h"
#include "sim/runner.h"
#include "sim/sd_card.h"
#include "util/readfile.h"
#include "util/sourcemap.h"

#include <fmt/format.h>

#include <iostream>

namespace tvx::sim {
namespace {

constexpr std::string_view kUsage =
    "usage: tevix-run [--input TEXT] [--max-cycles N] [--peek ADDR[:LEN]]...\n"
    "                 [--mmc64 IMAGE [--mmc64-readonly]] [--stats] [--map FILE]\n"
    "                 [--screen] [--screenshot FILE.png] [--frames N] PROGRAM.prg\n"
    "       tevix-run --debug-info FILE [--profile] [--profile-out FILE] [...] PROGRAM.prg\n"
    "       tevix-run --dap\n"
    "\n"
    "Runs a C64 program on a simulated 6502 until its top level returns with RTS,\n"
    "then prints what it printed and the memory bytes asked for.\n"
    "\n"
    "  --input TEXT       bytes handed out by CHRIN ($ffcf) and GETIN ($ffe4);\n"
    "                     a line feed reads as RETURN (13)\n"
    "  --max-cycles N     stop after N cycles (default 100000000)\n"
    "  --peek ADDR[:LEN]  after the run print LEN bytes (default 1) from ADDR,\n"
    "                     as \"$c000: 04 f9\"; may be repeated\n"
    "  --mmc64 IMAGE      put a card with this image into the MMC64 cartridge at\n"
    "                     $df10-$df13; every block the program writes goes to the\n"
    "                     file at once (without it the slot is empty)\n"
    "  --mmc64-readonly   set the card's write-protect tab: the file is not written\n"
    "  --stats            after the run print on standard error the instructions\n"
    "                     and cycles executed and the time they take on a PAL C64\n"
    "  --map FILE         a source map (tevix build -source-map FILE): when the\n"
    "                     program stops early, show the source line it stopped in\n"
    "  --screen           after the run print the 40x25 text screen as Unicode\n"
    "                     text, reverse characters between {RVS ON} and {RVS OFF}\n"
    "  --screenshot FILE  after the run write the picture the VIC-II shows as a\n"
    "                     PNG file (384x272, the screen window at 32,36)\n"
    "  --frames N         end the run normally after N PAL frames (312 lines of\n"
    "                     63 cycles), for programs that never return\n"
    "  --debug-info FILE  debug information (tevix build --debug-info FILE) for\n"
    "                     the profile\n"
    "  --profile          after the run print on standard error the source lines\n"
    "                     that took the most cycles and each FUNC's cycles\n"
    "  --profile-out FILE write the profile in callgrind's format\n"
    "  --dap              speak the Debug Adapter Protocol on standard input and\n"
    "                     output; the program comes with the launch request\n"
    "  -h, --help         show this text\n"
    "\n"
    "Numbers may be written as $c000, 0xc000 or decimal.\n"
    "Exit codes: 0 the program returned (or ran its --frames), 1 bad arguments,\n"
    "an unreadable file or an unwritable picture,\n"
    "3 cycle limit reached, 4 BRK, undocumented opcode or unhandled ROM call.\n";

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

// Parses args into *parsed; returns an error message or "".
std::string ParseArgs(const std::vector<std::string>& args, Args* parsed) {
  std::vector<std::string> positional;
  for (size_t k = 0; k < args.size(); ++k) {
    std::string arg = args[k];
    if (arg == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "-h" || arg == "--help" || arg == "-help") {
      parsed->help = true;
      return "";
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name == "--mmc64-readonly" || name == "--stats" || name == "--screen" || name == "--profile" ||
        name == "--dap") {
      if (value) return fmt::format("option {} takes no value", name);
      (name == "--stats"     ? parsed->stats
       : name == "--screen"  ? parsed->screen
       : name == "--profile" ? parsed->profile
       : name == "--dap"     ? parsed->dap
                             : parsed->mmc64Readonly) = true;
      continue;
    }
    if (name != "--input" && name != "--max-cycles" && name != "--peek" && name != "--mmc64" && name != "--map" &&
        name != "--screenshot" && name != "--frames" && name != "--debug-info" && name != "--profile-out") {
      return fmt::format("unknown option {}", name);
    }
    if (!value) {
      if (k + 1 >= args.size()) return fmt::format("option {} needs a value", name);
      value = args[++k];
    }
    if (name == "--debug-info") {
      parsed->debugInfo = *value;
    } else if (name == "--profile-out") {
      parsed->profileOut = *value;
    } else if (name == "--input") {
      parsed->input = *value;
    } else if (name == "--map") {
      parsed->map = *value;
    } else if (name == "--mmc64") {
      if (value->empty()) return "option --mmc64 needs an image file name";
      parsed->mmc64Image = *value;
    } else if (name == "--screenshot") {
      if (value->empty()) return "option --screenshot needs a file name";
      parsed->screenshot = *value;
    } else if (name == "--frames") {
      auto n = ParseRunNumber(*value);
      if (!n || *n == 0 || *n > kMaxFrames) {
        return fmt::format("invalid --frames \"{}\": want a number from 1 to {}", *value, kMaxFrames);
      }
      parsed->frames = *n;
    } else if (name == "--max-cycles") {
      auto n = ParseRunNumber(*value);
      if (!n || *n == 0) return fmt::format("invalid --max-cycles \"{}\": want a positive number", *value);
      parsed->maxCycles = *n;
    } else {
      std::string_view text = *value;
      Peek peek;
      size_t colon = text.find(':');
      auto addr = ParseRunNumber(text.substr(0, colon));
      if (!addr || *addr > 0xffff) {
        return fmt::format("invalid --peek \"{}\": want an address from 0 to $ffff", *value);
      }
      peek.addr = static_cast<uint16_t>(*addr);
      if (colon != std::string_view::npos) {
        auto len = ParseRunNumber(text.substr(colon + 1));
        if (!len || *len == 0 || *len > 0x10000 - *addr) {
          return fmt::format("invalid --peek \"{}\": want a length from 1 up to the end of memory", *value);
        }
        peek.len = static_cast<unsigned>(*len);
      }
      parsed->peeks.push_back(peek);
    }
  }
  if (parsed->mmc64Readonly && parsed->mmc64Image.empty()) return "--mmc64-readonly needs --mmc64 IMAGE";
  if (parsed->dap) {
    if (!positional.empty()) return "--dap takes its program from the launch request, not the command line";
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
    err << fmt::format("{}:{}: stopped at ${:04x}: {}\n{:5} | {}\n", e->File, e->Line, r.pc, regs, e->Line, e->Text);
    return;
  }
  // A JSR pushed its own address + 2; the call is 3 bytes before the return.
  uint16_t ret = static_cast<uint16_t>(mem[static_cast<uint16_t>(0x100 + static_cast<uint8_t>(r.sp + 1))] |
                                       mem[static_cast<uint16_t>(0x100 + static_cast<uint8_t>(r.sp + 2))] << 8);
  auto call = static_cast<uint16_t>(ret - 2);
  bool calledHere = mem[call] == 0x20 &&
                    (mem[static_cast<uint16_t>(call + 1)] | mem[static_cast<uint16_t>(call + 2)] << 8) == r.pc;
  if (const SourceMapEntry* e = calledHere ? FindInSourceMap(map, call) : nullptr) {
    err << fmt::format("{}:{}: stopped at ${:04x}, called from ${:04x}: {}\n{:5} | {}\n", e->File, e->Line, r.pc,
                       call, regs, e->Line, e->Text);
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
    err << "tevix-run: " << problem << "\n" << kUsage;
    return kExitUsage;
  }
  if (parsed.help) {
    out << kUsage;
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
