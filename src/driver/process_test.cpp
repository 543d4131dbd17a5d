#include "driver/process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "driver/test_util.h"

namespace tvx {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteFile;

TEST(ProcessTest, FindOnPath) {
  TempDir a, b;
  WriteFile(a / "tool", "#!/bin/sh\n", 0644);  // not executable: skipped
  WriteFile(b / "tool", "#!/bin/sh\n", 0755);
  WriteFile(a / "other", "#!/bin/sh\n", 0700);
  std::filesystem::create_directory(b / "dirtool");
  {
    ScopedEnv path("PATH", a.Path() + "::relative:" + b.Path() + "/");
    EXPECT_EQ(FindOnPath("tool"), b / "tool");
    EXPECT_EQ(FindOnPath("other"), a / "other");
    EXPECT_EQ(FindOnPath("dirtool"), "");
    EXPECT_EQ(FindOnPath("missing"), "");
  }
  {
    ScopedEnv path("PATH", "");
    EXPECT_EQ(FindOnPath("sh"), "");
  }
  {
    ScopedEnv path("PATH", std::nullopt);
    EXPECT_EQ(FindOnPath("sh"), "");
  }
}

TEST(ProcessTest, RunProgramReportsHowItEnded) {
  TempDir dir;
  EXPECT_TRUE(RunProgram("/bin/sh", {"-c", "exit 0"}).ok());

  Status st = RunProgram("/bin/sh", {"-c", "exit 3"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "exit status 3");

  st = RunProgram("/bin/sh", {"-c", "kill -9 $$"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "signal: killed");

  st = RunProgram(dir / "missing", {});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "fork/exec " + (dir / "missing") + ": no such file or directory");
}

TEST(ProcessTest, ArgumentsAreNotParsedByAShell) {
  TempDir dir;
  testing::ScopedCwd cwd(dir.Path());
  // printf writes its arguments verbatim; a shell would expand or split them.
  ASSERT_TRUE(RunProgram("/bin/sh", {"-c", "printf '%s|' \"$@\" > args.txt", "sh", "a b", "$HOME", "; touch x"}).ok());
  EXPECT_EQ(testing::ReadFile(dir / "args.txt"), "a b|$HOME|; touch x|");
  EXPECT_FALSE(testing::FileExists(dir / "x"));
}

TEST(ProcessTest, RunQuietly) {
  auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(10); };
  EXPECT_TRUE(RunQuietly("/bin/sh", {"-c", "echo hidden; echo hidden >&2"}, soon()));
  EXPECT_FALSE(RunQuietly("/bin/sh", {"-c", "exit 1"}, soon()));
  EXPECT_FALSE(RunQuietly("/nonexistent/program", {}, soon()));
  EXPECT_FALSE(RunQuietly("/bin/sh", {"-c", "exit 0"}, std::chrono::steady_clock::now()));
}

TEST(ProcessTest, RunQuietlyKillsAtTheDeadline) {
  auto start = std::chrono::steady_clock::now();
  // The sleeping grandchild is in the killed process group as well.
  EXPECT_FALSE(RunQuietly("/bin/sh", {"-c", "sleep 30; exit 0"}, start + std::chrono::milliseconds(100)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tvx
