#include "driver/write_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/test_util.h"

namespace tvx {
namespace {

using testing::FileExists;
using testing::ListDir;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(WriteOutputTest, JoinsLinesWithOneFinalLineFeed) {
  TempDir dir;
  struct Case {
    std::vector<std::string> lines;
    std::string want;
  };
  const Case cases[] = {
      {{"a", "", "\tlda x"}, "a\n\n\tlda x\n"},
      {{""}, "\n"},
      {{"only"}, "only\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteOutput(dir / "out.asm", c.lines).ok());
    EXPECT_EQ(ReadFile(dir / "out.asm"), c.want);
  }
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"out.asm"});
}

TEST(WriteOutputTest, NewFileGets0644) {
  TempDir dir;
  mode_t old = umask(022);
  Status st = WriteOutput(dir / "new.asm", {"x"});
  umask(old);
  ASSERT_TRUE(st.ok()) << st.error().message;
  EXPECT_EQ(ModeOf(dir / "new.asm"), 0644u);
}

TEST(WriteOutputTest, ReplacesExistingFileWholeAndKeepsItsMode) {
  TempDir dir;
  WriteFile(dir / "out.asm", "old text that is longer than the new one\n", 0600);
  ASSERT_TRUE(WriteOutput(dir / "out.asm", {"new"}).ok());
  EXPECT_EQ(ReadFile(dir / "out.asm"), "new\n");
  EXPECT_EQ(ModeOf(dir / "out.asm"), 0600u);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"out.asm"});

  // The name gets a new file: another link to the old one keeps the old text.
  ASSERT_EQ(link((dir / "out.asm").c_str(), (dir / "other.asm").c_str()), 0);
  ASSERT_TRUE(WriteOutput(dir / "out.asm", {"newer"}).ok());
  EXPECT_EQ(ReadFile(dir / "out.asm"), "newer\n");
  EXPECT_EQ(ReadFile(dir / "other.asm"), "new\n");
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"other.asm", "out.asm"}));
}

TEST(WriteOutputTest, WritesThroughSymbolicLink) {
  TempDir dir;
  WriteFile(dir / "real.asm", "old\n");
  ASSERT_EQ(symlink("real.asm", (dir / "link.asm").c_str()), 0);
  ASSERT_TRUE(WriteOutput(dir / "link.asm", {"new"}).ok());
  EXPECT_EQ(ReadFile(dir / "real.asm"), "new\n");
  struct stat st {};
  ASSERT_EQ(lstat((dir / "link.asm").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(WriteOutputTest, FailureLeavesNothingBehind) {
  TempDir dir;
  Status st = WriteOutput(dir / "missing/out.asm", {"x"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "open " + (dir / "missing/out.asm") + ": no such file or directory");

  // A directory in the way: the rename fails and the temporary file goes.
  ASSERT_EQ(mkdir((dir / "taken.asm").c_str(), 0755), 0);
  WriteFile(dir / "taken.asm/inside", "keep\n");
  st = WriteOutput(dir / "taken.asm", {"x"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message.rfind("rename " + (dir / "taken.asm") + ": ", 0), 0u) << st.error().message;
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"taken.asm"});
  EXPECT_EQ(ReadFile(dir / "taken.asm/inside"), "keep\n");
}

// Temporary files are new files with random names beside their target (or
// in TMPDIR), private to their owner, and gone with the object.
TEST(WriteOutputTest, TempFilesAreNewPrivateAndRemoved) {
  TempDir dir;
  std::vector<std::string> names;
  {
    TempFile a(dir / "out.prg"), b(dir / "out.prg");
    ASSERT_TRUE(a.GetStatus().ok() && b.GetStatus().ok());
    for (const TempFile* t : {&a, &b}) {
      std::string base = t->Name().substr(t->Name().rfind('/') + 1);
      EXPECT_EQ(base.rfind(".out.prg.tmp-", 0), 0u) << base;
      ASSERT_EQ(base.size(), std::string(".out.prg.tmp-XXXXXX").size());
      EXPECT_EQ(base.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 13),
                std::string::npos)
          << base;
      names.push_back(t->Name());
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(ListDir(dir.Path()).size(), 2u);

    const char* was = getenv("TMPDIR");
    std::string saved = was ? was : "";
    setenv("TMPDIR", dir.Path().c_str(), 1);
    TempFile c("");
    if (was) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    ASSERT_TRUE(c.GetStatus().ok());
    EXPECT_EQ(c.Name().rfind(dir / "tevix-", 0), 0u) << c.Name();
    EXPECT_EQ(ModeOf(c.Name()), 0600u);
  }
  EXPECT_TRUE(ListDir(dir.Path()).empty());
}

TEST(WriteOutputTest, SameFile) {
  TempDir dir;
  WriteFile(dir / "a.tvx", "x\n");
  ASSERT_EQ(symlink("a.tvx", (dir / "b.tvx").c_str()), 0);
  EXPECT_TRUE(SameFile(dir / "a.tvx", dir / "a.tvx"));
  EXPECT_TRUE(SameFile(dir / "a.tvx", dir / "b.tvx"));
  EXPECT_FALSE(SameFile(dir / "a.tvx", dir / "c.tvx"));
}

}  // namespace
}  // namespace tvx
