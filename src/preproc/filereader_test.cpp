#include "preproc/filereader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "preproc/embeddedlib.h"
#include "preproc/hybridfilereader.h"
#include "preproc/pathutil.h"
#include "preproc/preproc.h"
#include "preproc/testutil.h"

namespace tvx {
namespace {

using testutil::ScopedEnv;
using testutil::TempDir;
using Lines = std::vector<std::string>;

TEST(FileReaderTest, SplitLines) {
  EXPECT_EQ(SplitLines(""), Lines{""});
  EXPECT_EQ(SplitLines("a"), Lines{"a"});
  EXPECT_EQ(SplitLines("a\n"), (Lines{"a", ""}));
  EXPECT_EQ(SplitLines("a\r\nb\r\n"), (Lines{"a\r", "b\r", ""}));
  EXPECT_EQ(SplitLines("\n\n"), (Lines{"", "", ""}));
  EXPECT_EQ(SplitLines("x\ry"), Lines{"x\ry"});

  using Views = std::vector<std::string_view>;
  EXPECT_EQ(SplitLineViews("a\nb\nc\n", 2), (Views{"a", "b\nc\n"}));
  EXPECT_EQ(SplitLineViews("a\nb", 2), (Views{"a", "b"}));
}

// A file of millions of empty lines is split only as far as the line limit
// reaches: the preprocessor stops with an error at the line after it.
TEST(FileReaderTest, SourceFileSplitStopsAfterTheLineLimit) {
  SourceFilePtr f = NewSourceFile("big.tvx", std::string(kMaxSourceLines + 100, '\n'));
  ASSERT_EQ(f->lines.size(), kMaxSourceLines + 1);
  EXPECT_EQ(f->lines.back().size(), 100u);
  EXPECT_EQ(NewSourceFile("small.tvx", "a\nb\n")->lines, (std::vector<std::string_view>{"a", "b", ""}));
}

TEST(FileReaderTest, AngleBracketSpecs) {
  EXPECT_TRUE(IsAngleBracketSpec("<a.tvx>"));
  EXPECT_FALSE(IsAngleBracketSpec("<a.tvx"));
  EXPECT_FALSE(IsAngleBracketSpec("\"<a.tvx>\""));
  EXPECT_EQ(AngleBracketName("< a.tvx\t>"), "a.tvx");
  EXPECT_EQ(*EmbeddedLibPath("<fat16/x.tvx>"), "lib/fat16/x.tvx");
  EXPECT_EQ(EmbeddedLibPath("x.tvx").error().message, "not an angle-bracket include: x.tvx");
}

TEST(DiskFileReaderTest, QuotedSingleQuotedAndBareNamesResolveBesideIncluder) {
  TempDir tmp;
  tmp.Write("src/util.tvx", "one\ntwo");
  DiskFileReader r;
  for (const std::string spec : {"\"util.tvx\"", "'util.tvx'", "util.tvx"}) {
    auto got = r.ReadLines(spec, tmp.Path("src"));
    ASSERT_TRUE(got.ok()) << spec << ": " << got.error().message;
    EXPECT_EQ(got->resolvedName, tmp.Path("src/util.tvx"));
    EXPECT_EQ(got->lines, (Lines{"one", "two"}));
  }
}

TEST(DiskFileReaderTest, ResolveErrors) {
  TempDir tmp;
  tmp.Write("lib/have.tvx", "");
  DiskFileReader noLib;
  DiskFileReader withLib(tmp.Path("lib"));
  struct Case {
    const DiskFileReader* reader;
    std::string spec, dir, want;
  } cases[] = {
      {&noLib, "", "/x", "empty include path"},
      {&noLib, "<have.tvx>", "/x", "TVXLIBPATH not set for angle-bracket include"},
      {&withLib, "<nope.tvx>", "/x", "library include not found: " + tmp.Path("lib/nope.tvx")},
      {&withLib, "\"nope.tvx\"", tmp.Path(), "include not found: " + tmp.Path("nope.tvx")},
      {&noLib, "nosuch_prog.tvx", "", "include not found: nosuch_prog.tvx"},
  };
  for (const auto& c : cases) {
    auto got = c.reader->ResolvePath(c.spec, c.dir);
    ASSERT_FALSE(got.ok()) << c.spec;
    EXPECT_EQ(got.error().message, c.want);
  }
  EXPECT_EQ(*withLib.ResolvePath("<have.tvx>", ""), tmp.Path("lib/have.tvx"));
}

TEST(DiskFileReaderTest, ReadingADirectoryGivesTheSystemError) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.Path("sub"));
  DiskFileReader r;
  auto got = r.ReadLines("sub", tmp.Path());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message, "read " + tmp.Path("sub") + ": is a directory");
}

TEST(DiskFileReaderTest, SameFileUnderTwoNamesIsReadOnce) {
  TempDir tmp;
  std::string file = tmp.Write("inc/common.tvx", "first version\n");
  std::filesystem::create_directory(tmp.Path("a"));
  DiskFileReader r;
  auto one = r.ReadLines("../inc/common.tvx", tmp.Path("a"));
  ASSERT_TRUE(one.ok());
  tmp.Write("inc/common.tvx", "changed on disk\n");
  auto two = r.ReadLines("\"common.tvx\"", tmp.Path("inc/./"));
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->resolvedName, one->resolvedName);
  EXPECT_EQ(two->lines, (Lines{"first version", ""}));
}

TEST(DiskFileReaderTest, MainFileRelativeToWorkingDirectoryBecomesAbsolute) {
  TempDir tmp;
  tmp.Write("prog.tvx", "x");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(tmp.Path());
  DiskFileReader r;
  auto got = r.ReadLines("./prog.tvx", "");
  std::filesystem::current_path(old);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->resolvedName, CleanPath(std::filesystem::canonical(tmp.Path("prog.tvx")).string()));
}

std::string ReadDisk(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(EmbeddedLibTest, EveryLibraryFileIsEmbeddedVerbatim) {
  size_t onDisk = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TEVIX_LIB_DIR)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    ++onDisk;
    std::string key = "lib/" + std::filesystem::relative(entry.path(), TEVIX_LIB_DIR).generic_string();
    auto content = EmbeddedFileContent(key);
    ASSERT_TRUE(content.has_value()) << key;
    EXPECT_EQ(std::string(*content), ReadDisk(entry.path())) << key;
  }
  EXPECT_EQ(EmbeddedFiles().size(), onDisk);
  EXPECT_TRUE(EmbeddedFiles().count("lib/c64defs.tvx"));
  EXPECT_EQ(ReadEmbeddedFile("lib/none.tvx").error().message, "open lib/none.tvx: file does not exist");
}

TEST(HybridFileReaderTest, AngleBracketsComeFromTheEmbeddedLibrary) {
  HybridFileReader r("");
  EXPECT_FALSE(r.UsedEmbedded());
  auto got = r.ReadLines("<c64defs.tvx>", "/anywhere");
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_TRUE(r.UsedEmbedded());
  EXPECT_EQ(got->resolvedName, "<embedded>/c64defs.tvx");
  EXPECT_EQ(got->lines, SplitLines(ReadDisk(std::string(TEVIX_LIB_DIR) + "/c64defs.tvx")));

  EXPECT_EQ(r.ReadLines("<nosuch.tvx>", "").error().message, "embedded library include not found: <nosuch.tvx>");
  // The embedded library separates directories with "/" only.
  EXPECT_EQ(r.ReadLines("<fat16\\fat16lib.tvx>", "").error().message,
            "embedded library include not found: <fat16\\fat16lib.tvx>");
}

TEST(HybridFileReaderTest, QuotedIncludesAndLibPathGoToDisk) {
  TempDir tmp;
  tmp.Write("x.tvx", "disk");
  tmp.Write("mylib/c64defs.tvx", "my own defs");
  HybridFileReader plain("");
  auto quoted = plain.ReadLines("x.tvx", tmp.Path());
  ASSERT_TRUE(quoted.ok());
  EXPECT_EQ(quoted->lines, Lines{"disk"});
  EXPECT_FALSE(plain.UsedEmbedded());

  HybridFileReader withLib(tmp.Path("mylib"));
  auto lib = withLib.ReadLines("<c64defs.tvx>", "");
  ASSERT_TRUE(lib.ok());
  EXPECT_EQ(lib->lines, Lines{"my own defs"});
  EXPECT_EQ(withLib.ReadLines("<c64kernal.tvx>", "").error().message,
            "library include not found: " + tmp.Path("mylib/c64kernal.tvx"));
  EXPECT_FALSE(withLib.UsedEmbedded());
}

TEST(DefaultFileReaderTest, ChoiceFollowsTVXLIBPATH) {
  TempDir tmp;
  tmp.Write("lib/c64defs.tvx", "external");
  {
    ScopedEnv env("TVXLIBPATH", tmp.Path("lib"));
    StringOut out;
    auto r = NewDefaultFileReader(out);
    EXPECT_EQ(out.Str(), "Using external library from: " + tmp.Path("lib") + "\n");
    auto got = r->ReadLines("<c64defs.tvx>", "");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->lines, Lines{"external"});
    EXPECT_EQ(r->ReadLines("<c64kernal.tvx>", "").error().message,
              "library include not found: " + tmp.Path("lib/c64kernal.tvx"));
  }
  for (std::optional<std::string> unset : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv env("TVXLIBPATH", unset);
    StringOut out;
    auto r = NewDefaultFileReader(out);
    EXPECT_EQ(out.Str(), "Using embedded standard library\n");
    auto got = r->ReadLines("<c64defs.tvx>", "");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->resolvedName, "<embedded>/c64defs.tvx");
  }
}

}  // namespace
}  // namespace tvx
