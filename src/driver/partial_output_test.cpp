// A failed or interrupted build leaves no program file cut short and no
// assembler file from an earlier run that could pass for this one.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "driver/driver.h"
#include "driver/process.h"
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

// A stand-in assembler whose behaviour the test chooses: $ACME_SCRIPT runs
// with the output file in $out; the stand-in writes its pid to acme.pid.
class PartialOutputTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedCwd cwd_{dir_.Path()};
  std::string bin_ = dir_ / "bin";
  ScopedEnv path_{"PATH", bin_ + ":/usr/bin:/bin"};

  void SetUp() override {
    WriteFile(bin_ + "/acme",
              "#!/bin/sh\n"
              "echo $$ > acme.pid\n"
              "out=$2\n"
              "eval \"$ACME_SCRIPT\"\n",
              0755);
    WriteFile("game.tvx", "BYTE x = 5\n");
  }

  struct Result {
    int code;
    std::string out, err;
  };
  Result Run(const std::vector<std::string>& args, const std::string& acmeScript) {
    ScopedEnv script("ACME_SCRIPT", acmeScript);
    StringOut out, err;
    int code = RunMain(args, out, err);
    return {code, out.Str(), err.Str()};
  }
};

TEST_F(PartialOutputTest, FailedAssemblyRemovesWhatItWrote) {
  struct Case {
    const char* name;
    const char* script;  // what the assembler does
    const char* error;
  } cases[] = {
      {"writes half and fails", "printf PR > \"$out\"; exit 1", "Error: assembly failed: acme failed: exit status 1\n"},
      {"writes half and is killed", "printf PR > \"$out\"; kill -9 $$",
       "Error: assembly failed: acme failed: signal: killed\n"},
      {"creates an empty file and fails", ": > \"$out\"; exit 3", "Error: assembly failed: acme failed: exit status 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool earlier : {false, true}) {
      if (earlier) WriteFile("game.prg", "an earlier good program");
      Result r = Run({"build", "-i", "game.tvx"}, c.script);
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, c.error);
      EXPECT_FALSE(FileExists("game.prg"));
      EXPECT_TRUE(FileExists("game.asm"));  // kept to be looked at, as the message says
    }
  }
  // A program file the failing assembler never touched stays as it was.
  WriteFile("game.prg", "an earlier good program");
  Result r = Run({"build", "-i", "game.tvx"}, "exit 1");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(ReadFile("game.prg"), "an earlier good program");
}

TEST_F(PartialOutputTest, FailedCompilationRemovesAnEarlierAssemblerFile) {
  WriteFile("game.asm", "; from an earlier build\n");
  WriteFile("bad.asm", "; from an earlier build\n");
  WriteFile("bad.tvx", "BYTE x = 5\nFROBNICATE x\n");
  WriteFile("halt.asm", "; from an earlier build\n");
  WriteFile("halt.tvx", "#HALT\n");
  EXPECT_EQ(Run({"build", "-i", "bad.tvx", "--keep-asm"}, "exit 0").code, 1);
  EXPECT_EQ(Run({"halt.tvx"}, "exit 0").code, 2);
  EXPECT_FALSE(FileExists("bad.asm"));
  EXPECT_FALSE(FileExists("halt.asm"));
  EXPECT_FALSE(FileExists("acme.pid"));
  // The input is never taken for the intermediate file.
  WriteFile("src.asm", "BYTE x = 5\nFROBNICATE x\n");
  EXPECT_EQ(Run({"build", "-i", "src.asm", "-o", "out.prg"}, "exit 0").code, 1);
  EXPECT_EQ(ReadFile("src.asm"), "BYTE x = 5\nFROBNICATE x\n");
}

TEST_F(PartialOutputTest, UnwritableOutputDirectory) {
  // A directory without write permission stops everyone but root; a path
  // through a plain file stops root too.
  std::string outDir = geteuid() == 0 ? "plainfile/sub" : "locked";
  if (geteuid() == 0) {
    WriteFile("plainfile", "");
  } else {
    std::filesystem::create_directory("locked");
    std::filesystem::permissions("locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  // The assembler fails to open its output, as ACME does.
  Result r = Run({"build", "-i", "game.tvx", "-o", outDir + "/game.prg"}, "(: > \"$out\") 2>/dev/null || exit 1");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Error: assembly failed: acme failed: exit status 1\n");
  EXPECT_FALSE(FileExists(outDir + "/game.prg"));

  // compile mode: the assembler file cannot be written there either.
  r = Run({"compile", "-i", "game.tvx", "-o", outDir + "/game.asm"}, "exit 0");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("Error: failed to write output: open " + outDir + "/game.asm: ", 0), 0u) << r.err;
  if (geteuid() != 0) {
    EXPECT_TRUE(ListDir("locked").empty());
    std::filesystem::permissions("locked", std::filesystem::perms::owner_all);
  }
}

// tevix killed by a signal while the assembler writes: the assembler is
// stopped, and neither its half-written program nor the intermediate file
// stays; with the label and map flags, neither do the temporary files made
// for ACME's label file and report (the report's in TMPDIR, here the
// build's directory).
TEST(InterruptTest, InterruptedBuildLeavesNothingBehind) {
  const std::vector<std::vector<std::string>> extraFlags = {{}, {"-vice-labels", "game.lbl", "-source-map", "game.map"}};
  for (const auto& extra : extraFlags) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(strsignal(sig));
      SCOPED_TRACE(extra.empty() ? "no extra files" : "labels and source map");
      TempDir dir;
      std::string bin = dir / "bin";
      WriteFile(bin + "/acme", "#!/bin/sh\necho $$ > acme.pid\nprintf PR > \"$2\"\nexec sleep 30\n", 0755);
      WriteFile(dir / "game.tvx", "BYTE x = 5\n");
      std::vector<const char*> argv = {TEVIX_BINARY, "build", "-i", "game.tvx"};
      for (const auto& f : extra) argv.push_back(f.c_str());
      argv.push_back(nullptr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        // Started in the background, the test may have inherited ignored signals.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
        setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
        setenv("TMPDIR", dir.Path().c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(TEVIX_BINARY, const_cast<char* const*>(argv.data()));
        _exit(127);
      }
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!FileExists(dir / "game.prg") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(FileExists(dir / "game.prg")) << "the assembler did not start";
      pid_t acme = std::stoi(ReadFile(dir / "acme.pid"));
      kill(pid, sig);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      EXPECT_EQ(kill(acme, 0), -1);  // the assembler is gone
      EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"acme.pid", "bin", "game.tvx"}));
    }
  }
}

}  // namespace
}  // namespace tvx
