// Runs the built tevix program as a separate process: exit codes, the split
// between standard output and standard error, and real ACME builds.
#include <gtest/gtest.h>

#include "driver/process.h"
#include "driver/test_util.h"

namespace tvx {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::RunOutput;
using testing::TempDir;
using testing::WriteFile;

RunOutput Tevix(const TempDir& cwd, const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {}) {
  return testing::RunProgramCaptured(TEVIX_BINARY, args, cwd.Path(), env);
}

TEST(CliTest, ExitCodesAndStreams) {
  TempDir dir;
  RunOutput r = Tevix(dir, {"-V"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "tevix v1.4\n");
  EXPECT_EQ(r.err, "");

  r = Tevix(dir, {});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.rfind("tevix - A 6502 Cross-Compiler for the ACME Cross-Assembler.\n", 0), 0u);
  EXPECT_NE(r.out.find("\nUsage:\n"), std::string::npos);

  r = Tevix(dir, {"compile", "--input", "prog.tvx"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("flag provided but not defined: -input\nUsage of compile:\n", 0), 0u) << r.err;

  r = Tevix(dir, {"build", "prog.tvx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("Error: -i flag is required\nUsage of build:\n", 0), 0u) << r.err;
}

TEST(CliTest, EmptySearchPathGivesTheHint) {
  TempDir dir;
  WriteFile(dir / "prog.tvx", "BYTE x = 5\n");
  RunOutput r = Tevix(dir, {"prog.tvx"}, {{"PATH", ""}});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("Error: \x1b[31mACME assembler not found in PATH\x1b[0m\n\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\x1b[33mInstallation options for "), std::string::npos);
  EXPECT_FALSE(FileExists(dir / "prog.asm"));
  EXPECT_FALSE(FileExists(dir / "prog.prg"));
}

TEST(CliTest, HaltOnStandardOutput) {
  TempDir dir;
  WriteFile(dir / "halt.tvx", "#HALT\n");
  RunOutput r = Tevix(dir, {"compile", "-i", "halt.tvx"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("Halted by #HALT directive\n"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

class RealAcmeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("acme").empty()) GTEST_SKIP() << "acme is not installed";
  }
  TempDir dir_;
};

TEST_F(RealAcmeTest, BuildsAProgramFile) {
  WriteFile(dir_ / "src/tiny.tvx", "#INCLUDE <c64start.tvx>\nBYTE x = 5\nWORD w = 1000\nw = x\n");
  RunOutput r = Tevix(dir_, {"src/tiny.tvx"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Assembled to: tiny.prg\nBuild successful.\n"), std::string::npos) << r.out;
  std::string prg = ReadFile(dir_ / "tiny.prg");
  ASSERT_GE(prg.size(), 3u);
  EXPECT_EQ(prg.substr(0, 2), std::string("\x01\x08", 2));  // load address $0801
  EXPECT_FALSE(FileExists(dir_ / "tiny.asm"));

  r = Tevix(dir_, {"build", "-i", "src/tiny.tvx", "-o", "raw", "--no-cbm"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // Without "-f cbm" ACME writes a plain image with no load address.
  std::string raw = ReadFile(dir_ / "raw.prg");
  EXPECT_EQ(raw.size() + 2, prg.size());
}

TEST_F(RealAcmeTest, AssemblerErrorKeepsTheAssemblyFile) {
  WriteFile(dir_ / "broken.tvx", "#INCLUDE <c64start.tvx>\nASM\n\tnotaninstruction #1\nENDASM\n");
  RunOutput r = Tevix(dir_, {"build", "-i", "broken.tvx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Error: assembly failed: acme failed: exit status "), std::string::npos) << r.err;
  EXPECT_TRUE(FileExists(dir_ / "broken.asm"));
  EXPECT_FALSE(FileExists(dir_ / "broken.prg"));
}

}  // namespace
}  // namespace tvx
