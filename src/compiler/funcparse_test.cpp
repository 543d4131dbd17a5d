#include "compiler/funcparse.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

using Words = std::vector<std::string>;

TEST(FuncParseTest, SplitNormalisesParenthesesCommasAndBlanks) {
  struct Case {
    const char* text;
    Words want;
  } cases[] = {
      {"FUNC f(a,b)", {"FUNC", "f", "(", "a", "b", ")"}},
      {"  FUNC\tf ( a  b )  ", {"FUNC", "f", "(", "a", "b", ")"}},
      {"f()", {"f", "(", ")"}},
      {"f(\"A, (B)\",x)", {"f", "(", "\"A, (B)\"", "x", ")"}},
      {"f(\"two  blanks\tand tab\")", {"f", "(", "\"two  blanks\tand tab\"", ")"}},
      {"FUNC f(io:{WORD c @ $FB})", {"FUNC", "f", "(", "io:{WORD", "c", "@", "$FB}", ")"}},
  };
  for (const auto& c : cases) {
    auto r = SplitFuncLine(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(*r, c.want) << c.text;
  }
  auto bad = SplitFuncLine("f(\"open)");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "unterminated string in line");
}

TEST(FuncParseTest, BraceGroups) {
  struct Case {
    Words words;
    Words want;
    const char* err;
  } cases[] = {
      {{"a", "out:b"}, {"a", "out:b"}, nullptr},
      {{"{BYTE", "x}", "y"}, {"{BYTE x}", "y"}, nullptr},
      {{"io:{WORD", "c", "@", "$FB}"}, {"io:{WORD c @ $FB}"}, nullptr},
      {{"{BYTE}", "in:{x}"}, {"{BYTE}", "in:{x}"}, nullptr},
      {{"x}"}, {}, "unexpected } without matching {"},
      {{"{BYTE", "{x}"}, {}, "unexpected { while already in braces"},
      {{"{BYTE", "x"}, {}, "unclosed { in parameter list"},
  };
  for (const auto& c : cases) {
    auto r = BuildComplexParams(c.words);
    if (c.err) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message, c.err);
    } else {
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(*r, c.want);
    }
  }
}

TEST(FuncParseTest, ParamSpecs) {
  struct Case {
    const char* text;
    ParamDirection dir;
    const char* name;
    const char* implicit;
    const char* err;
  } cases[] = {
      {"x", kDirIn, "x", "", nullptr},
      {"out:x", kDirOut, "x", "", nullptr},
      {"IO:x", kDirIo, "x", "", nullptr},
      {"In:x", kDirIn, "x", "", nullptr},
      {"{BYTE x}", kDirIn, "x", "BYTE x", nullptr},
      {"io:{WORD c @ $FB}", kDirIo, "c", "WORD c @ $FB", nullptr},
      {"up:x", 0, "", "", "invalid parameter direction: \"up\""},
      {"{BYTE}", 0, "", "", "invalid implicit declaration: \"{BYTE}\""},
      {"out:{}", 0, "", "", "invalid implicit declaration: \"{}\""},
  };
  for (const auto& c : cases) {
    auto r = ParseParamSpec(c.text);
    if (c.err) {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error().message, c.err);
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    EXPECT_EQ(r->direction, c.dir) << c.text;
    EXPECT_EQ(r->name, c.name) << c.text;
    EXPECT_EQ(r->implicitDecl, c.implicit) << c.text;
  }
}

}  // namespace
}  // namespace tvx
