// Builds with the real ACME: its messages shown at the .tvx lines, statements
// rebuilt with long jumps, and the debug files (VICE labels, source map)
// checked against each other and used by tevix-run.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "driver/process.h"
#include "driver/test_util.h"
#include "sim/prg.h"
#include "sim/runner.h"
#include "util/sourcemap.h"

namespace tvx {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::RunOutput;
using testing::TempDir;
using testing::WriteFile;

class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("acme").empty()) GTEST_SKIP() << "acme is not installed";
  }

  RunOutput Build(const std::string& source, std::vector<std::string> flags = {},
                  const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {}) {
    WriteFile(dir_ / "prog.tvx", source);
    std::vector<std::string> args = {"build", "-i", "prog.tvx"};
    args.insert(args.end(), flags.begin(), flags.end());
    return testing::RunProgramCaptured(TEVIX_BINARY, args, dir_.Path(), env);
  }

  // The program's path as the compiler names it in messages.
  std::string Prog() const { return dir_ / "prog.tvx"; }

  TempDir dir_;
};

constexpr const char* kStart = "#INCLUDE <c64start.tvx>\n";

// Error messages at the .tvx line: after ACME's own message, the source
// file and line, the line's text, and for a far branch the hint.
TEST_F(DiagnosticsTest, ErrorsAtSourceLines) {
  struct Case {
    const char* name;
    std::string source;
    std::string acme;  // ACME's own message (file name and line left out)
    std::string want;  // what follows it
  } cases[] = {
      {"unreachable branch",
       std::string(kStart) + "BYTE a = 1\nIF a = 1\n  ASM\n\t!fill 200, $ea\n  ENDASM\nENDIF\n",
       "Target out of range (200; 73 too far).",
       "PROG:3: error: Target out of range (200; 73 too far).\n"
       "    3 | IF a = 1\n"
       "hint: #PRAGMA _P_USE_LONG_JUMP 1 before this statement builds its branches as long jumps (or build with "
       "-auto-long-jump)\n"},
      {"undefined name in an ASM block",
       std::string(kStart) + "BYTE a\nASM\n\tlda |a|\n\tsta nowhere\nENDASM\n",
       "Value not defined (nowhere).",
       "PROG:5: error: Value not defined (nowhere).\n"
       "    5 | \tsta nowhere\n"},
      {"value out of range in an ASM block",
       std::string(kStart) + "ASM\n\tlda #300 ; too big\nENDASM\n",
       "Number does not fit in 8 bits.",
       "PROG:3: error: Number does not fit in 8 bits.\n"
       "    3 | \tlda #300 ; too big\n"},
  };
  for (const auto& c : cases) {
    RunOutput r = Build(c.source, {"-vice-labels", "prog.lbl"});
    EXPECT_EQ(r.code, 1) << c.name;
    std::string err = std::regex_replace(r.err, std::regex(Prog()), "PROG");
    size_t at = err.find(c.acme);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << err;
    size_t from = err.find('\n', at) + 1;
    EXPECT_EQ(err.substr(from), c.want + "Error: assembly failed: acme failed: exit status 1\n") << c.name;
    // Nothing is left of the outputs: no program, no label file.
    EXPECT_FALSE(FileExists(dir_ / "prog.prg")) << c.name;
    EXPECT_FALSE(FileExists(dir_ / "prog.lbl")) << c.name;
  }
}

// Library lines keep their names: a library on disk, and the embedded one.
TEST_F(DiagnosticsTest, MessagesInLibraryFiles) {
  WriteFile(dir_ / "lib/mylib.tvx", "// my library\nASM\n\tldx #$1234\nENDASM\n");
  RunOutput r = Build("#INCLUDE <mylib.tvx>\n", {}, {{"TVXLIBPATH", dir_ / "lib"}});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(dir_ / "lib/mylib.tvx:3: error: Number does not fit in 8 bits.\n    3 | \tldx #$1234\n"),
            std::string::npos)
      << r.err;

  // c64start.tvx sets the program counter to $0801 over code already there:
  // ACME warns at the library's line, and the build goes on.
  r = Build("ORIGIN $0801\nASM\n\t!fill 20, 0\nENDASM\n#INCLUDE <c64start.tvx>\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("<embedded>/c64start.tvx:8: warning: Segment starts inside another one, overwriting it.\n"
                       "    8 | ORIGIN $0801\n"),
            std::string::npos)
      << r.err;
  // ACME repeats warnings on every pass; each is shown once at its line.
  EXPECT_EQ(r.err.find("<embedded>/c64start.tvx:8:"), r.err.rfind("<embedded>/c64start.tvx:8:")) << r.err;
}

// Four statements whose bodies a relative branch cannot leave: rebuilt with
// long jumps on request, and the program still computes the right thing.
TEST_F(DiagnosticsTest, AutoLongJump) {
  const std::string fill = "  ASM\n\t!fill 200, $ea\n  ENDASM\n";
  const std::string source = std::string(kStart) +
                             "BYTE a = 1\n"      // 2
                             "BYTE b = 0\n"      // 3
                             "BYTE i\n"          // 4
                             "BYTE n = 3\n"      // 5
                             "IF a = 1\n" +      // 6
                             fill +              // 7-9
                             "  b = b + 1\n"     // 10
                             "ENDIF\n"           // 11
                             "WHILE a < 4\n" +   // 12
                             fill +              // 13-15
                             "  a = a + 1\n"     // 16
                             "WEND\n"            // 17
                             "SWITCH a\n"        // 18
                             "CASE 4\n" +        // 19
                             fill +              // 20-22
                             "  b = b + 10\n"    // 23
                             "CASE 5\n"          // 24
                             "ENDSWITCH\n"       // 25
                             "FOR i = 1 TO n\n" +  // 26
                             fill +              // 27-29
                             "  b = b + 100\n"   // 30
                             "NEXT\n"            // 31
                             "POKE $c000 WITH a\n"
                             "POKE $c001 WITH b\n"
                             "ASM\n\trts\nENDASM\n";

  // Without the flag nothing changes: the build fails.
  RunOutput r = Build(source);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find("info:"), std::string::npos) << r.out;
  EXPECT_FALSE(FileExists(dir_ / "prog.prg"));

  r = Build(source, {"-auto-long-jump"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::string notes;
  for (size_t at = r.out.find("info:"); at != std::string::npos; at = r.out.find("info:", at + 1)) {
    notes += r.out.substr(at, r.out.find('\n', at) + 1 - at);
  }
  std::string tail = " rebuilt with long jumps; #PRAGMA _P_USE_LONG_JUMP 1 before it keeps this\n";
  EXPECT_EQ(notes, "info:" + Prog() + ":6:IF" + tail + "info:" + Prog() + ":12:WHILE" + tail + "info:" + Prog() +
                       ":18:SWITCH" + tail + "info:" + Prog() + ":26:FOR" + tail);
  EXPECT_EQ(r.err, "");

  auto prg = sim::ReadPrgFile(dir_ / "prog.prg");
  ASSERT_TRUE(prg.ok()) << prg.error().message;
  sim::C64RunResult run = sim::RunC64(*prg, {});
  ASSERT_TRUE(run.Returned()) << run.message;
  EXPECT_EQ((*run.memory)[0xc000], 4);
  EXPECT_EQ((*run.memory)[0xc001], 1 + 10 + 3 * 100 - 256);

  // Another error stops the repair: the messages are shown as without it.
  r = Build(source + "ASM\n\tlda #300\nENDASM\n", {"-auto-long-jump"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find("info:"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(Prog() + ":38: error: Number does not fit in 8 bits.\n"), std::string::npos) << r.err;
}

// Under -O a branch over a jmp becomes one short branch wherever ACME finds
// it in reach; the lines where it does not are built again with the jmp.
TEST_F(DiagnosticsTest, OptimizedBranchesReachAsAcmeFinds) {
  auto body = [](int fill, int add) {
    return "IF a = 1\n  ASM\n\t!fill " + std::to_string(fill) + ", $ea\n  ENDASM\n  b = b + " +
           std::to_string(add) + "\nENDIF\n";
  };
  const std::string source = std::string(kStart) + "#PRAGMA _P_USE_LONG_JUMP 1\nBYTE a = 1\nBYTE b = 0\n" +
                             body(100, 1) + body(200, 2) + body(110, 4) +
                             "POKE $c000 WITH b\nASM\n\trts\nENDASM\n";
  RunOutput r = Build(source, {"-O", "--keep-asm"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("info:"), std::string::npos) << r.out;
  // Only the IF around 200 bytes keeps its jmp over the body.
  const std::string assembly = ReadFile(dir_ / "prog.asm");
  std::vector<std::string> jumps;
  std::istringstream in(assembly);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("\tjmp ", 0) == 0 || line.rfind("\tbne ", 0) == 0 || line.rfind("\tbeq ", 0) == 0) {
      jumps.push_back(line);
    }
  }
  EXPECT_EQ(jumps, (std::vector<std::string>{"\tbne _I1", "\tbeq _L2", "\tjmp _I2", "\tbne _I3"})) << assembly;
  auto prg = sim::ReadPrgFile(dir_ / "prog.prg");
  ASSERT_TRUE(prg.ok()) << prg.error().message;
  sim::C64RunResult run = sim::RunC64(*prg, {});
  ASSERT_TRUE(run.Returned()) << run.message;
  EXPECT_EQ((*run.memory)[0xc000], 7);
}

// The source map against the VICE labels: each label's address lies in the
// code of the line that follows it; tevix-run names the line it stops in.
TEST_F(DiagnosticsTest, SourceMapAndLabels) {
  RunOutput r = Build(std::string(kStart) +
                          "BYTE count = 5\n"   // 2
                          "count = 7\n"        // 3
                          "ASM\n"              // 4
                          "first\n"            // 5
                          "\tinc |count|\n"    // 6
                          "second\tldx #1\n"   // 7
                          "\t!fill 40, $ea\n"  // 8
                          "third\tbrk\n"       // 9
                          "ENDASM\n",
                      {"-vice-labels", "prog.lbl", "-source-map", "prog.map"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Source map written to: prog.map\n"), std::string::npos) << r.out;

  std::map<std::string, uint16_t> labels;
  std::istringstream lbl(ReadFile(dir_ / "prog.lbl"));
  for (std::string line; std::getline(lbl, line);) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex("al C:([0-9a-f]{4}) \\.(\\w+)"))) {
      labels[m[2]] = static_cast<uint16_t>(std::stoi(m[1], nullptr, 16));
    }
  }
  auto map = ParseSourceMap(ReadFile(dir_ / "prog.map"));
  ASSERT_TRUE(map.ok()) << map.error().message;
  auto lineAt = [&](uint16_t addr) {
    const SourceMapEntry* e = FindInSourceMap(*map, addr);
    return e ? e->file + ":" + std::to_string(e->line) : std::string("none");
  };
  for (auto [label, line] : {std::pair<const char*, int>{"first", 6}, {"second", 7}, {"third", 9}, {"count", 2}}) {
    ASSERT_EQ(labels.count(label), 1u) << label;
    EXPECT_EQ(lineAt(labels[label]), Prog() + ":" + std::to_string(line)) << label;
  }
  // The !fill run covers every address up to the next label; the BASIC line
  // comes from the library.
  EXPECT_EQ(lineAt(static_cast<uint16_t>(labels["third"] - 1)), Prog() + ":8");
  EXPECT_EQ(lineAt(static_cast<uint16_t>(labels["second"] + 2)), Prog() + ":8");
  EXPECT_EQ(lineAt(0x0801), "<embedded>/c64start.tvx:12");
  EXPECT_EQ(lineAt(0x0810), Prog() + ":3");

  RunOutput run = testing::RunProgramCaptured(TEVIX_RUN_BINARY, {"--map", "prog.map", "prog.prg"}, dir_.Path());
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(run.err, Sprintf("tevix-run: BRK at $%04x\n"
                             "%s:9: stopped at $%04x: A=$07 X=$01 Y=$00 SP=$fd P=$20\n"
                             "    9 | third\tbrk\n",
                             labels["third"], Prog(), labels["third"]));
}

}  // namespace
}  // namespace tvx
