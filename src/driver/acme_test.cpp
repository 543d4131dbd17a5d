#include "driver/acme.h"

#include <gtest/gtest.h>

#include <set>

#include "driver/test_util.h"

namespace tvx {
namespace {

using testing::ReadFile;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

ProbeFn Installed(std::set<std::string> names) {
  return [names](const std::string& n) { return names.count(n) > 0; };
}

TEST(AcmeTest, WindowsChoice) {
  auto winget = [](bool found) { return [found] { return found; }; };
  struct Case {
    std::set<std::string> have;
    bool winget;
    std::string platform, hint;
  };
  const Case cases[] = {
      {{"choco", "scoop"}, true, "Windows (Chocolatey)", "choco install acme"},
      {{"scoop"}, true, "Windows (Scoop)", "scoop install acme"},
      {{}, true, "Windows (winget)", "winget install acme"},
      {{}, false, "Windows", std::string("Download binary from: ") + kAcmeReleasesURL},
  };
  for (const auto& c : cases) {
    PackageManagerInfo pm = ChooseWindowsPackageManager(Installed(c.have), winget(c.winget));
    EXPECT_EQ(pm.platform, c.platform);
    EXPECT_EQ(pm.hint, c.hint);
  }
}

TEST(AcmeTest, UnixChoice) {
  struct Case {
    std::set<std::string> have;
    bool mac;
    std::string platform, hintStart;
  };
  const Case cases[] = {
      {{"apt-get", "brew"}, false, "Debian/Ubuntu (apt)", "sudo apt-get install acme"},
      {{"dnf"}, false, "Fedora (dnf)", "sudo dnf install"},
      {{"pacman"}, false, "Arch Linux (pacman)", "sudo pacman -S"},
      {{"brew"}, false, "Linux (Homebrew)", "brew install acme"},
      {{"brew", "apt-get"}, true, "macOS (Homebrew)", "brew install acme"},
      {{}, true, "macOS", "install Homebrew"},
  };
  for (const auto& c : cases) {
    PackageManagerInfo pm = ChooseUnixPackageManager(Installed(c.have), c.mac);
    EXPECT_EQ(pm.platform, c.platform);
    EXPECT_EQ(pm.hint.rfind(c.hintStart, 0), 0u) << pm.hint;
  }
  PackageManagerInfo none = ChooseUnixPackageManager(Installed({}), false);
  EXPECT_TRUE(none.platform == "Linux" || none.platform == "this system") << none.platform;
  EXPECT_NE(none.hint.find(kAcmeReleasesURL), std::string::npos);
}

TEST(AcmeTest, MissingText) {
  EXPECT_EQ(AcmeMissingText({"Debian/Ubuntu (apt)", "sudo apt-get install acme"}),
            "\x1b[31mACME assembler not found in PATH\x1b[0m\n\n"
            "tevix requires ACME (Cross-Assembler) to create executable files.\n\n"
            "\x1b[33mInstallation options for Debian/Ubuntu (apt):\x1b[0m\n"
            "  sudo apt-get install acme\n\n"
            "Or use compile mode to generate assembly only:\n"
            "  tevix compile -i program.tvx\n\n"
            "For manual download or more information:\n"
            "  https://sourceforge.net/projects/acme-crossass/");
}

TEST(AcmeTest, ProbeFindsInstalledProgramsOnly) {
  // A generous deadline: a loaded machine must not make the probe miss.
  const std::chrono::milliseconds patient(10000);
  EXPECT_TRUE(ProbeProgram("sh", patient));
  EXPECT_FALSE(ProbeProgram("no-such-program-tevix", patient));
  // The name is an argument of the probe, never part of a command text.
  TempDir dir;
  ScopedCwd cwd(dir.Path());
  EXPECT_FALSE(ProbeProgram("x; touch pwned", patient));
  EXPECT_FALSE(ProbeProgram("$(touch pwned2)", patient));
  EXPECT_FALSE(testing::FileExists(dir / "pwned"));
  EXPECT_FALSE(testing::FileExists(dir / "pwned2"));
}

TEST(AcmeTest, CheckWithEmptySearchPath) {
  ScopedEnv path("PATH", "");
  Status st = CheckACMEAvailable();
  ASSERT_FALSE(st.ok());
  const std::string& msg = st.error().message;
  EXPECT_EQ(msg.rfind("\x1b[31mACME assembler not found in PATH\x1b[0m\n\n", 0), 0u);
  // Nothing can be probed without a search path.
  EXPECT_TRUE(msg.find("Installation options for Linux:") != std::string::npos ||
              msg.find("Installation options for this system:") != std::string::npos)
      << msg;
  const std::string tail = "more information:\n  https://sourceforge.net/projects/acme-crossass/";
  ASSERT_GE(msg.size(), tail.size());
  EXPECT_EQ(msg.substr(msg.size() - tail.size()), tail);
}

class RunAcmeTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedCwd cwd_{dir_.Path()};
  std::string bin_ = testing::InstallFakeAcme(dir_.Path());
  ScopedEnv path_{"PATH", bin_};
};

TEST_F(RunAcmeTest, ArgumentsWithAndWithoutCbm) {
  EXPECT_TRUE(CheckACMEAvailable().ok());
  StringOut out;
  ASSERT_TRUE(RunACME("game.asm", "game.prg", false, out).ok());
  EXPECT_EQ(ReadFile("acme_args.txt"), "-o\ngame.prg\n-f\ncbm\ngame.asm\n");
  EXPECT_EQ(out.Str(), "Running ACME assembler: " + bin_ + "/acme -o game.prg -f cbm game.asm\nAssembled to: game.prg\n");

  out.clear();
  ASSERT_TRUE(RunACME("game.asm", "out.prg", true, out).ok());
  EXPECT_EQ(ReadFile("acme_args.txt"), "-o\nout.prg\ngame.asm\n");
  EXPECT_EQ(ReadFile("out.prg"), "PRG\n");

  // A leading dash would make the file name an option.
  ASSERT_TRUE(RunACME("-odd.asm", "odd.prg", true, out).ok());
  EXPECT_EQ(ReadFile("acme_args.txt"), "-o\nodd.prg\n./-odd.asm\n");
}

TEST_F(RunAcmeTest, Failures) {
  StringOut out;
  {
    ScopedEnv fail("FAKE_ACME_EXIT", "3");
    Status st = RunACME("game.asm", "game.prg", false, out);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message, "acme failed: exit status 3");
    EXPECT_EQ(out.Str().find("Assembled to"), std::string::npos);
  }
  // ACME ends with 0 when it cannot open its output file: no file, or an
  // older one left as it was, is a failure.
  Status missing = RunACME("game.asm", "no/such/dir/game.prg", false, out);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "acme failed: the output file \"no/such/dir/game.prg\" was not written");
  ASSERT_TRUE(RunACME("game.asm", "game.prg", false, out).ok());
  {
    ScopedEnv keep("FAKE_ACME_NO_OUTPUT", "1");
    Status old = RunACME("game.asm", "game.prg", false, out);
    ASSERT_FALSE(old.ok());
    EXPECT_EQ(old.error().message, "acme failed: the output file \"game.prg\" was not written");
  }
  ScopedEnv empty("PATH", "");
  Status st = RunACME("game.asm", "game.prg", false, out);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "acme assembler not found in PATH");
}

}  // namespace
}  // namespace tvx
