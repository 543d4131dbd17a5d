#include "driver/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "driver/test_util.h"

namespace tvx {
namespace {

using testing::FileExists;
using testing::ListDir;
using testing::ReadFile;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFile;

const std::string kUsage =
    "Usage:\n"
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

const std::string kBuildFlags =
    "Usage of build:\n"
    "  -O\toptimize the statements' code\n"
    "  -auto-long-jump\n    \twhen branches are out of range, rebuild their IF, WHILE, FOR or SWITCH with long jumps\n"
    "  -debug-info string\n    \twrite debug information (JSON) for tevix-run --profile and --dap\n"
    "  -i string\n    \tinput .tvx file (required)\n"
    "  -keep-asm\n    \tkeep intermediate assembly file\n"
    "  -no-cbm\n    \tdon't add -f cbm flag to ACME\n"
    "  -o string\n    \toutput .prg file (default: <input>.prg)\n"
    "  -source-map string\n    \twrite a source map (addresses to .tvx lines) for tevix-run --map\n"
    "  -vice-labels string\n    \twrite a VICE monitor label file\n";

const std::string kCompileFlags =
    "Usage of compile:\n"
    "  -O\toptimize the statements' code\n"
    "  -i string\n    \tinput .tvx file (required)\n"
    "  -o string\n    \toutput .asm file (default: <input>.asm)\n";

// The banner: the fixed first line, a notice ending in " v1.4", an empty line.
std::string Banner() {
  StringOut out;
  PrintBanner(out);
  return out.Str();
}

TEST(BannerTest, Shape) {
  std::string b = Banner();
  const std::string first = "tevix - A 6502 Cross-Compiler for the ACME Cross-Assembler.\n";
  ASSERT_EQ(b.rfind(first, 0), 0u);
  std::string second = b.substr(first.size());
  ASSERT_GE(second.size(), 7u);
  EXPECT_EQ(second.substr(second.size() - 7), " v1.4\n\n");
  EXPECT_EQ(second.find('\n'), second.size() - 2);  // exactly one notice line
}

struct RunResult {
  int code;
  std::string out, err;
};

class DriverTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedCwd cwd_{dir_.Path()};
  std::string bin_ = testing::InstallFakeAcme(dir_.Path());
  ScopedEnv path_{"PATH", bin_ + ":/usr/bin:/bin"};
  ScopedEnv acmeExit_{"FAKE_ACME_EXIT", std::nullopt};

  RunResult Run(const std::vector<std::string>& args) {
    StringOut out, err;
    int code = RunMain(args, out, err);
    return {code, out.Str(), err.Str()};
  }
  std::string AcmeArgs() { return ReadFile("acme_args.txt"); }
};

// Command lines that never reach the compiler.
TEST_F(DriverTest, CommandLineTable) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  const std::string b = Banner();
  const Case cases[] = {
      {{"-V"}, 0, "tevix v1.4\n", ""},
      {{"--version"}, 0, "tevix v1.4\n", ""},
      {{}, 1, b + kUsage, ""},
      {{"-h"}, 0, b + kUsage, ""},
      {{"--help"}, 0, b + kUsage, ""},
      {{"help"}, 0, b + kUsage, ""},
      {{"help", "x.tvx"}, 0, b + kUsage, ""},
      // smart mode
      {{"-i"}, 1, b + kUsage, "Error: -i flag requires a filename\n"},
      {{"x.tvx", "-in"}, 1, b + kUsage, "Error: -i flag requires a filename\n"},
      {{"x.tvx", "-o"}, 1, b + kUsage, "Error: -o flag requires a filename\n"},
      {{"-in", "x.tvx", "-out"}, 1, b + kUsage, "Error: -o flag requires a filename\n"},
      {{"--keep-asm"}, 1, b + kUsage, "Error: No input file specified\n"},
      {{"-V", "--version"}, 1, b + kUsage, "Error: No input file specified\n"},
      {{"-o", "x.prg"}, 1, b + kUsage, "Error: No input file specified\n"},
      // "-", "--", "--i" and "-o=..." are dashed words like any other: ignored
      {{"-", "--", "--i", "-o=x.asm"}, 1, b + kUsage, "Error: No input file specified\n"},
      // subcommands
      {{"build"}, 1, b, "Error: -i flag is required\n" + kBuildFlags},
      {{"build", "prog.tvx"}, 1, b, "Error: -i flag is required\n" + kBuildFlags},
      {{"compile", "-o", "x.asm"}, 1, b, "Error: -i flag is required\n" + kCompileFlags},
      {{"compile", "--input", "prog.tvx"}, 2, b, "flag provided but not defined: -input\n" + kCompileFlags},
      {{"build", "--output=x"}, 2, b, "flag provided but not defined: -output\n" + kBuildFlags},
      {{"compile", "--keep-asm"}, 2, b, "flag provided but not defined: -keep-asm\n" + kCompileFlags},
      {{"build", "-i"}, 2, b, "flag needs an argument: -i\n" + kBuildFlags},
      {{"build", "-no-cbm=maybe"}, 2, b, "invalid boolean value \"maybe\" for -no-cbm: parse error\n" + kBuildFlags},
      {{"build", "-h"}, 0, b, kBuildFlags},
      {{"compile", "--help"}, 0, b, kCompileFlags},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    RunResult r = Run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(ListDir(dir_.Path()), std::vector<std::string>{"bin"});
}

TEST_F(DriverTest, BuildWithoutAcmeShowsHintAndWritesNothing) {
  WriteFile("prog.tvx", "BYTE x = 5\n");
  ScopedEnv empty("PATH", "");
  for (const auto& args : std::vector<std::vector<std::string>>{{"build", "-i", "prog.tvx"}, {"prog.tvx"}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err.rfind("Error: \x1b[31mACME assembler not found in PATH\x1b[0m\n\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("  tevix compile -i program.tvx\n\n"), std::string::npos);
  }
  EXPECT_EQ(ListDir(dir_.Path()), (std::vector<std::string>{"bin", "prog.tvx"}));
}

TEST_F(DriverTest, MissingInputFile) {
  RunResult r = Run({"compile", "-i", "nosuch.tvx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("Error: preprocessing failed: ", 0), 0u) << r.err;
  EXPECT_FALSE(FileExists("nosuch.asm"));
}

// The cases below run the whole pipeline on small programs.

TEST_F(DriverTest, CompileWritesAsmWithProgressLines) {
  WriteFile("prog.tvx", "BYTE x = 5\nWORD w\nw = x\n");
  RunResult r = Run({"compile", "-i", "prog.tvx"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\nPreprocessed 4 lines\nGenerated 17 lines of assembly\nCompilation successful.\n$")))
      << r.out;
  std::string text = ReadFile("prog.asm");
  EXPECT_EQ(text,
            ";Generated by tevix\n\n;Main code\n\n; BYTE x = 5\n; WORD w\n; w = x\n"
            "\tlda x\n\tsta w\n\tlda #0\n\tsta w+1\n\n;Variables (from tevix)\n\n"
            "x\t!8 $05\t; 5\nw\t!8 $00, $00\n\n");
}

TEST_F(DriverTest, OutputNamingAndModeChoice) {
  WriteFile("src/prog.tvx", "BYTE x = 5\n");
  WriteFile("a.tvx", "BYTE a = 1\n");
  struct Case {
    std::vector<std::string> args;
    std::string file;        // expected output file in the current directory
    std::string successLine;
    std::string acmeArgs;    // "" when ACME must not run
  };
  const Case cases[] = {
      {{"src/prog.tvx"}, "prog.prg", "Build successful.", "-o\nprog.prg\n-f\ncbm\nprog.asm\n"},
      {{"-V", "src/prog.tvx"}, "prog.prg", "Build successful.", "-o\nprog.prg\n-f\ncbm\nprog.asm\n"},
      {{"--keep-asm", "src/prog.tvx"}, "prog.prg", "Build successful.", "-o\nprog.prg\n-f\ncbm\nprog.asm\n"},
      {{"src/prog.tvx", "-o", "out.asm"}, "out.asm", "Compilation successful.", ""},
      {{"src/prog.tvx", "-o", "game"}, "game", "Compilation successful.", ""},
      {{"src/prog.tvx", "-o", "OUT.PRG"}, "OUT.PRG", "Build successful.", "-o\nOUT.PRG\n-f\ncbm\nprog.asm\n"},
      {{"-in", "src/prog.tvx", "-out", "legacy.asm"}, "legacy.asm", "Compilation successful.", ""},
      {{"a.tvx", "b.tvx", "-o", "first.asm"}, "first.asm", "Compilation successful.", ""},
      {{"b.tvx", "-i", "a.tvx", "-o", "second.asm"}, "second.asm", "Compilation successful.", ""},
      {{"-", "--", "src/prog.tvx", "-o=x.asm", "-out", "third.asm"}, "third.asm", "Compilation successful.", ""},
      {{"build", "-i", "src/prog.tvx", "-o", "out"}, "out.prg", "Build successful.", "-o\nout.prg\n-f\ncbm\nprog.asm\n"},
      {{"build", "-i", "src/prog.tvx", "--no-cbm"}, "prog.prg", "Build successful.", "-o\nprog.prg\nprog.asm\n"},
      {{"build", "-i", "src/prog.tvx", "-o", "GAME.PRG"}, "GAME.PRG", "Build successful.", "-o\nGAME.PRG\n-f\ncbm\nprog.asm\n"},
      {{"compile", "-i", "src/prog.tvx"}, "prog.asm", "Compilation successful.", ""},
      {{"compile", "-i", "src/prog.tvx", "-o", "out.txt"}, "out.txt.asm", "Compilation successful.", ""},
      {{"compile", "--i=src/prog.tvx", "-o", "X.ASM"}, "X.ASM", "Compilation successful.", ""},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    std::filesystem::remove("acme_args.txt");
    RunResult r = Run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\n" + c.successLine + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(FileExists(c.file));
    // The intermediate file never stays after a plain build.
    EXPECT_FALSE(FileExists("prog.asm") && c.file != "prog.asm");
    EXPECT_FALSE(FileExists("src/prog.asm"));
    if (c.acmeArgs.empty()) {
      EXPECT_FALSE(FileExists("acme_args.txt"));
      EXPECT_EQ(ReadFile(c.file).rfind(";Generated by tevix\n", 0), 0u);
    } else {
      EXPECT_EQ(AcmeArgs(), c.acmeArgs);
      EXPECT_EQ(ReadFile(c.file), "PRG\n");
    }
    std::filesystem::remove(c.file);
  }
}

TEST_F(DriverTest, KeepAsm) {
  WriteFile("game.tvx", "BYTE x = 5\n");
  RunResult r = Run({"build", "-i", "game.tvx", "--keep-asm"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Intermediate assembly file kept: game.asm\nBuild successful.\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile("game.asm").rfind(";Generated by tevix\n", 0), 0u);
  EXPECT_EQ(ReadFile("game.prg"), "PRG\n");
}

TEST_F(DriverTest, BuildProgressOrder) {
  WriteFile("game.tvx", "BYTE x = 5\n");
  RunResult r = Run({"build", "-i", "game.tvx"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string acmeLine = "Running ACME assembler: " + bin_ + "/acme -o game.prg -f cbm game.asm\n";
  EXPECT_NE(r.out.find(" lines of assembly\n" + acmeLine + "Assembled to: game.prg\nBuild successful.\n"),
            std::string::npos)
      << r.out;
}

TEST_F(DriverTest, FailedAssemblyKeepsAsm) {
  WriteFile("game.tvx", "BYTE x = 5\n");
  ScopedEnv fail("FAKE_ACME_EXIT", "1");
  RunResult r = Run({"game.tvx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Error: assembly failed: acme failed: exit status 1\n");
  EXPECT_TRUE(FileExists("game.asm"));
  EXPECT_EQ(r.out.find("Build successful."), std::string::npos);
}

TEST_F(DriverTest, CompilationErrorsAreWrapped) {
  WriteFile("bad.tvx", "BYTE x = 5\nFROBNICATE x\n");
  RunResult r = Run({"compile", "-i", "bad.tvx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.substr(r.err.rfind("Error: ")), "Error: compilation failed: compilation failed\n");
  EXPECT_FALSE(FileExists("bad.asm"));

  r = Run({"build", "-i", "bad.tvx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.substr(r.err.rfind("Error: ")),
            "Error: compilation failed: compilation failed: compilation failed\n");
  EXPECT_FALSE(FileExists("bad.asm"));
  EXPECT_FALSE(FileExists("bad.prg"));
  EXPECT_FALSE(FileExists("acme_args.txt"));
}

TEST_F(DriverTest, HaltStopsWithExitCode2) {
  WriteFile("inc.tvx", "#HALT\n");
  WriteFile("halt.tvx", "BYTE x = 5\n#INCLUDE \"inc.tvx\"\nBYTE y = 1\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"compile", "-i", "halt.tvx"}, {"build", "-i", "halt.tvx"}, {"halt.tvx"}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("Halted by #HALT directive\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(FileExists("halt.asm"));
  EXPECT_FALSE(FileExists("halt.prg"));
}

TEST_F(DriverTest, NeverOverwritesTheInput) {
  const std::string source = "BYTE x = 5\n";
  WriteFile("game.asm", source);
  RunResult r = Run({"compile", "-i", "game.asm"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Error: output file game.asm is the input file\n");
  r = Run({"build", "-i", "game.asm", "-o", "x.prg"});
  EXPECT_EQ(r.code, 1);
  WriteFile("game.prg", source);
  r = Run({"game.prg"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Error: output file game.prg is the input file\n");
  EXPECT_EQ(ReadFile("game.asm"), source);
  EXPECT_EQ(ReadFile("game.prg"), source);
}

}  // namespace
}  // namespace tvx
