#include "preproc/pathutil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tvx {
namespace {

TEST(PathUtilTest, CleanJoinDir) {
  const std::vector<std::pair<std::string, std::string>> clean = {
      {"", "."},       {"a//b/", "a/b"},   {"./a/./b", "a/b"}, {"a/../b", "b"},
      {"../a", "../a"}, {"a/../../b", "../b"}, {"/../a", "/a"}, {"/", "/"}, {"a/..", "."},
  };
  for (const auto& [in, want] : clean) EXPECT_EQ(CleanPath(in), want) << in;

  EXPECT_EQ(JoinPath("", "prog.tvx"), "prog.tvx");
  EXPECT_EQ(JoinPath("", "./sub/../prog.tvx"), "prog.tvx");
  EXPECT_EQ(JoinPath("/src", "../inc/x.tvx"), "/inc/x.tvx");
  EXPECT_EQ(JoinPath("/src", "/etc/x"), "/src/etc/x");  // absolute specs stay under the directory
  EXPECT_EQ(JoinPath("", ""), "");

  EXPECT_EQ(DirPath("/a/b/c.tvx"), "/a/b");
  EXPECT_EQ(DirPath("/c.tvx"), "/");
  EXPECT_EQ(DirPath("c.tvx"), ".");
  EXPECT_EQ(DirPath("<embedded>/c64defs.tvx"), "<embedded>");
}

TEST(PathUtilTest, AbsolutePathIsCleanAndRooted) {
  auto abs = AbsolutePath("x/../y.tvx");
  ASSERT_TRUE(abs.ok());
  EXPECT_TRUE(IsAbsolutePath(*abs));
  EXPECT_EQ(abs->substr(abs->size() - 6), "/y.tvx");
  EXPECT_EQ(abs->find(".."), std::string::npos);
  EXPECT_EQ(*AbsolutePath("/a/./b"), "/a/b");
}

}  // namespace
}  // namespace tvx
