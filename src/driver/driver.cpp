#include "driver/driver.h"

#include "driver/build.h"
#include "driver/flags.h"
#include "driver/output_names.h"
#include "driver/pipeline.h"
#include "util/flags.h"

namespace tvx {
namespace {

int RunBuildCommand(const std::vector<std::string>& args, Out& out, Out& err) {
  FlagSet fs("build");
  std::string* input = fs.String("i", "", "input .tvx file (required)");
  std::string* output = fs.String("o", "", "output .prg file (default: <input>.prg)");
  bool* keepAsm = fs.Bool("keep-asm", false, "keep intermediate assembly file");
  bool* noCbm = fs.Bool("no-cbm", false, "don't add -f cbm flag to ACME");
  bool* autoLongJump = fs.Bool("auto-long-jump", false,
                               "when branches are out of range, rebuild their IF, WHILE, FOR or SWITCH with long jumps");
  bool* optimize = fs.Bool("O", false, "optimize the statements' code");
  std::string* viceLabels = fs.String("vice-labels", "", "write a VICE monitor label file");
  std::string* sourceMap = fs.String("source-map", "", "write a source map (addresses to .tvx lines) for tevix-run --map");
  std::string* debugInfo =
      fs.String("debug-info", "", "write debug information (JSON) for tevix-run --profile and --dap");
  switch (fs.Parse(args, err)) {
    case FlagSet::Outcome::Help: return 0;
    case FlagSet::Outcome::Error: return 2;
    case FlagSet::Outcome::Ok: break;
  }
  if (input->empty()) {
    err << "Error: -i flag is required\n";
    fs.PrintUsage(err);
    return 1;
  }
  std::string outPath = output->empty() ? DefaultOutputName(*input, ".prg") : *output;
  outPath = EnsureExtension(outPath, ".prg");
  BuildOptions options;
  options.keepAsm = *keepAsm;
  options.noCbm = *noCbm;
  options.autoLongJump = *autoLongJump;
  options.optimize = *optimize;
  options.viceLabels = *viceLabels;
  options.sourceMap = *sourceMap;
  options.debugInfo = *debugInfo;
  if (Status st = Build(*input, outPath, options, out, err); !st.ok()) return HandleError(st.error(), out, err);
  out << "Build successful.\n";
  return 0;
}

int RunCompileCommand(const std::vector<std::string>& args, Out& out, Out& err) {
  FlagSet fs("compile");
  std::string* input = fs.String("i", "", "input .tvx file (required)");
  std::string* output = fs.String("o", "", "output .asm file (default: <input>.asm)");
  bool* optimize = fs.Bool("O", false, "optimize the statements' code");
  switch (fs.Parse(args, err)) {
    case FlagSet::Outcome::Help: return 0;
    case FlagSet::Outcome::Error: return 2;
    case FlagSet::Outcome::Ok: break;
  }
  if (input->empty()) {
    err << "Error: -i flag is required\n";
    fs.PrintUsage(err);
    return 1;
  }
  std::string outPath = output->empty() ? DefaultOutputName(*input, ".asm") : *output;
  outPath = EnsureExtension(outPath, ".asm");
  if (Status st = CompileOnly(*input, outPath, out, *optimize); !st.ok()) return HandleError(st.error(), out, err);
  out << "Compilation successful.\n";
  return 0;
}

// The smart default mode: a bare input file, with -i/-in and -o/-out also
// understood; ".prg" outputs are built, anything else only compiled. Every
// other dashed word (one letter "-" too) is ignored, the first argument is
// the input unless a -i replaces it, and later arguments are ignored.
int RunSmartMode(const std::vector<std::string>& args, Out& out, Out& err) {
  static const std::vector<FlagSpec> kSmartFlags = {
      {"i", {"in"}, FlagKind::Value, "", ""},
      {"o", {"out"}, FlagKind::Value, "", ""},
  };
  const FlagRules kSmartRules{.dashes = FlagDashes::One,
                              .valueAfterEquals = false,
                              .argumentEndsFlags = false,
                              .doubleDashEndsFlags = false,
                              .unknownIsError = false};
  ParsedFlags parsed = ParseFlags(kSmartFlags, kSmartRules, args);
  std::string input, output;
  for (const FlagItem& item : parsed.items) {
    if (item.flag == nullptr) {
      if (item.value != "-" && input.empty()) input = item.value;
    } else if (item.flag->name == "i") {
      input = item.value;
    } else {
      output = item.value;
    }
  }
  if (parsed.error) {  // only a -i or -o at the end: unknown flags are skipped
    err << (parsed.error->name == "i" ? "Error: -i flag requires a filename\n" : "Error: -o flag requires a filename\n");
    PrintUsage(out);
    return 1;
  }
  if (input.empty()) {
    err << "Error: No input file specified\n";
    PrintUsage(out);
    return 1;
  }
  if (output.empty()) output = DefaultOutputName(input, ".prg");

  if (HasExtensionFold(output, ".prg")) {
    if (Status st = Build(input, output, BuildOptions{}, out, err); !st.ok()) return HandleError(st.error(), out, err);
    out << "Build successful.\n";
  } else {
    if (Status st = CompileOnly(input, output, out); !st.ok()) return HandleError(st.error(), out, err);
    out << "Compilation successful.\n";
  }
  return 0;
}

}  // namespace

void PrintBanner(Out& out) {
  out << "tevix - A 6502 Cross-Compiler for the ACME Cross-Assembler.\n"
      << "Compiles .tvx programs into Commodore 64 assembler and programs, v" << kVersion << "\n"
      << "\n";
}

void PrintUsage(Out& out) {
  out << "Usage:\n"
         "  tevix build -i <input.tvx> [-o <output.prg>] [--keep-asm] [--no-cbm]\n"
         "  tevix compile -i <input.tvx> [-o <output.asm>]\n"
         "  tevix <input.tvx> [-o <output>] (smart default mode)\n"
         "  tevix -in <input.tvx> -out <output.asm> (legacy mode)\n"
         "\n"
         "Commands:\n"
         "  build     Compile and assemble to .prg file (default)\n"
         "  compile   Compile to .asm file only\n"
         "  help      Show this help\n"
         "\n"
         "Options:\n"
         "  -i FILE       Input .tvx file (required)\n"
         "  -o FILE       Output file (default: <input>.prg for build, <input>.asm for compile)\n"
         "  -O            Optimize the statements' code (build and compile)\n"
         "  --keep-asm    Keep intermediate assembly file (build command only)\n"
         "  --no-cbm      Don't add -f cbm flag to ACME (build command only)\n"
         "  --auto-long-jump    Rebuild statements with long jumps when branches are out of range (build command only)\n"
         "  --vice-labels FILE  Write a VICE monitor label file (build command only)\n"
         "  --source-map FILE   Write an address-to-source-line map for tevix-run --map (build command only)\n"
         "  --debug-info FILE   Write debug information for tevix-run --profile and --dap (build command only)\n"
         "  -V, --version Show version\n"
         "  -h, --help    Show this help (after build or compile: its flags)\n";
}

int HandleError(const Error& e, Out& out, Out& err) {
  if (e.Is(ErrorKind::Halt)) {
    out << "Halted by #HALT directive\n";
    return 2;
  }
  err << "Error: " << e.message << "\n";
  return 1;
}

SubcommandFn gLanguageServerCommand = nullptr;

int RunMain(const std::vector<std::string>& args, Out& out, Out& err) {
  // The language server speaks on standard output: no banner before it.
  if (!args.empty() && args[0] == "lsp" && gLanguageServerCommand != nullptr) {
    return gLanguageServerCommand(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  }
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
    out << "tevix v" << kVersion << "\n";
    return 0;
  }
  PrintBanner(out);
  if (args.empty()) {
    PrintUsage(out);
    return 1;
  }
  const std::string& first = args[0];
  if (first == "-h" || first == "--help" || first == "help") {
    PrintUsage(out);
    return 0;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (first == "build") return RunBuildCommand(rest, out, err);
  if (first == "compile") return RunCompileCommand(rest, out, err);
  return RunSmartMode(args, out, err);
}

}  // namespace tvx
