// The profiler on real programs: its totals agree with a plain run, the
// FUNC costs add up, code that plays with the stack does not confuse it,
// and callgrind_annotate reads its output.
#include "debug/profiler.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "debug/run_tools.h"
#include "driver/acme.h"
#include "driver/build.h"
#include "driver/test_util.h"
#include "sim/prg.h"
#include "sim/tevix_run.h"
#include "util/out.h"

namespace tvx::debug {
namespace {

constexpr const char* kLoop = R"(#INCLUDE <c64start.tvx>
#INCLUDE <cbmiolib.tvx>
BYTE g = 3
WORD total = 0
BYTE i = 0
GOTO main
FUNC add ( {BYTE a} {BYTE b} out:{WORD r} )
  BYTE tmp = 0
  tmp = a
  tmp = tmp + b
  r = tmp
FEND
FUNC loop
  FOR i = 1 TO 5
    add(i, g, total)
  NEXT
FEND
LABEL main
loop
lib_cbmio_print("DONE")
SUBEND
)";

// A routine that drops its return address and jumps back, one that returns
// through an address it pushed itself, and a FUNC called after both.
constexpr const char* kStackTricks = R"(#INCLUDE <c64start.tvx>
BYTE x = 0
GOTO main
FUNC count
  x = x + 1
FEND
LABEL main
ASM
	jsr drop
back
	lda #>(after-1)
	pha
	lda #<(after-1)
	pha
	rts
drop
	pla
	pla
	jmp back
after
ENDASM
count
count
SUBEND
)";

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CheckACMEAvailable().ok()) GTEST_SKIP() << "acme is not installed";
  }

  // Builds source as t.prg with t.json in the scratch folder.
  void BuildProgram(const char* source) {
    testing::WriteFile(dir_ / "t.tvx", source);
    BuildOptions options;
    options.debugInfo = dir_ / "t.json";
    Out sink = Out::Discard();
    testing::ScopedCwd cwd(dir_.Path());
    ASSERT_TRUE(Build(dir_ / "t.tvx", dir_ / "t.prg", options, sink, sink).ok());
  }

  static const Profiler::FunctionCost& Fn(const std::vector<Profiler::FunctionCost>& fns, const std::string& name) {
    for (const auto& f : fns) {
      if (f.name == name) return f;
    }
    static Profiler::FunctionCost none;
    ADD_FAILURE() << "no function " << name;
    return none;
  }

  testing::TempDir dir_;
};

TEST_F(ProfilerTest, CostsAddUpAndAgreeWithAPlainRun) {
  BuildProgram(kLoop);
  auto prg = sim::ReadPrgFile(dir_ / "t.prg");
  ASSERT_TRUE(prg.ok());
  auto info = ReadDebugInfo(dir_ / "t.json");
  ASSERT_TRUE(info.ok());
  sim::C64RunResult plain = sim::RunC64(*prg, {});

  Profiler profiler(*info);
  sim::C64Machine machine(*prg, {});
  sim::C64RunResult run = machine.Finish(profiler.Run(machine));
  ASSERT_TRUE(run.Returned());
  EXPECT_EQ(run.output, plain.output);
  EXPECT_EQ(profiler.Total().cycles, plain.cycles);
  EXPECT_EQ(profiler.Total().instructions, plain.instructions);

  auto fns = profiler.Functions();
  uint64_t exclusive = 0;
  for (const auto& f : fns) exclusive += f.exclusive.cycles;
  EXPECT_EQ(exclusive, plain.cycles);
  EXPECT_EQ(Fn(fns, "(top level)").inclusive.cycles, plain.cycles);
  EXPECT_EQ(Fn(fns, "add").calls, 5u);
  EXPECT_EQ(Fn(fns, "add").inclusive.cycles, Fn(fns, "add").exclusive.cycles);
  EXPECT_EQ(Fn(fns, "loop").calls, 1u);
  EXPECT_EQ(Fn(fns, "loop").inclusive.cycles, Fn(fns, "loop").exclusive.cycles + Fn(fns, "add").inclusive.cycles);

  uint64_t lines = 0;
  for (const auto& [where, cycles] : profiler.LineCycles()) lines += cycles;
  EXPECT_EQ(lines, plain.cycles);
  // The five calls: each copies two bytes in, calls and copies a word out
  // (4+4+4+4+6 + 4+4+4+4 = 38 cycles).
  EXPECT_EQ(profiler.LineCycles().at(dir_ / "t.tvx:15"), 5u * 38);
}

TEST_F(ProfilerTest, StackTricksDoNotConfuseTheCallTracking) {
  BuildProgram(kStackTricks);
  auto prg = sim::ReadPrgFile(dir_ / "t.prg");
  ASSERT_TRUE(prg.ok());
  auto info = ReadDebugInfo(dir_ / "t.json");
  ASSERT_TRUE(info.ok());
  sim::C64RunResult plain = sim::RunC64(*prg, {});
  ASSERT_TRUE(plain.Returned()) << plain.message;

  Profiler profiler(*info);
  sim::C64Machine machine(*prg, {});
  ASSERT_EQ(profiler.Run(machine), sim::StopReason::Returned);
  EXPECT_EQ(profiler.Total().cycles, plain.cycles);
  auto fns = profiler.Functions();
  // The dropped frame ended at the PLAs; the pushed address is no call.
  EXPECT_EQ(Fn(fns, "count").calls, 2u);
  EXPECT_EQ(Fn(fns, "count").inclusive.cycles, Fn(fns, "count").exclusive.cycles);
  const auto& drop = fns[1];
  EXPECT_EQ(drop.calls, 1u);
  EXPECT_LT(drop.inclusive.cycles, 20u);  // two PLAs and the JMP, not the rest of the run
}

TEST_F(ProfilerTest, CommandLineProfileAndCallgrindFile) {
  BuildProgram(kLoop);
  std::string callgrind = dir_ / "t.callgrind";
  StringOut out, err;
  int code = sim::TevixRunMain(
      {"--stats", "--debug-info", dir_ / "t.json", "--profile", "--profile-out", callgrind, dir_ / "t.prg"}, out, err);
  ASSERT_EQ(code, 0) << err.Str();
  EXPECT_EQ(out.Str(), "DONE");
  // tevix-run: 169 instructions, 628 cycles, ... / tevix-run: profile: 628 cycles, 169 instructions
  unsigned long long instructions = 0, cycles = 0, profiled = 0, profiledInstructions = 0;
  ASSERT_EQ(std::sscanf(err.Str().c_str(), "tevix-run: %llu instructions, %llu cycles", &instructions, &cycles), 2);
  size_t at = err.Str().find("tevix-run: profile: ");
  ASSERT_NE(at, std::string::npos) << err.Str();
  ASSERT_EQ(std::sscanf(err.Str().c_str() + at, "tevix-run: profile: %llu cycles, %llu instructions", &profiled,
                        &profiledInstructions),
            2);
  EXPECT_EQ(profiled, cycles);
  EXPECT_EQ(profiledInstructions, instructions);
  EXPECT_NE(err.Str().find(dir_ / "t.tvx:15:     add(i, g, total)"), std::string::npos) << err.Str();

  // callgrind_annotate reads the file back, with the source beside it.
  std::string command = "callgrind_annotate --auto=yes " + callgrind + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string annotated;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) annotated.append(buf, n);
  ASSERT_EQ(pclose(pipe), 0) << annotated;
  EXPECT_NE(annotated.find(std::to_string(cycles) + " (100.0%)"), std::string::npos) << annotated;
  EXPECT_NE(annotated.find("t.tvx:add"), std::string::npos) << annotated;
  EXPECT_NE(annotated.find("=> " + (dir_ / "t.tvx:add (5x)")), std::string::npos) << annotated;
  EXPECT_NE(annotated.find("tmp = tmp + b"), std::string::npos) << annotated;  // the annotated source

  // Without debug information, or with another program's, nothing runs.
  StringOut out2, err2;
  testing::WriteFile(dir_ / "other.prg", "\x01\x08\x60");
  EXPECT_EQ(sim::TevixRunMain({"--debug-info", dir_ / "t.json", "--profile", dir_ / "other.prg"}, out2, err2), 1);
  EXPECT_NE(err2.Str().find("debug information from another build of the program"), std::string::npos) << err2.Str();
  EXPECT_EQ(out2.Str(), "");
}

}  // namespace
}  // namespace tvx::debug
