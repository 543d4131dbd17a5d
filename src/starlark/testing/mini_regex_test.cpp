#include "starlark/testing/mini_regex.h"

#include "starlark/testing/harness.h"

#include <gtest/gtest.h>

namespace starlark::testing {
namespace {

TEST(MiniRegexTest, SearchSemantics) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"out of range", "list index 3 out of range [-3:2]", true},
      {"out of ranges", "index out of range", false},
      {"list index 3 out of range \\[-3:2]", "list index 3 out of range [-3:2]", true},
      {"single '}' in format", "format: single '}' in format", true},
      {"keyword \\+0 not found", "keyword +0 not found", true},
      {"a{z}b", "xa{z}b", true},
      {"int.*has no len", "len: value of type int has no len", true},
      {"int.*has no len", "value of type list has no len", false},
      {".+did you mean key\\?", "unexpected keyword argument \"keg\" (did you mean key?)", true},
      {"field or method$", "no .thirty field or method", true},
      {"field or method$", "no .x field or method (did you mean .y?)", false},
      {"^fail: 1", "fail: 1 2", true},
      {"^fail: 1", "xfail: 1", false},
      {"dict [|] list", "unknown binary op: dict | list", true},
      {"dict [|] list", "unknown binary op: dict & list", false},
      {"set | list", "unknown binary op: set ", true},  // bare | is alternation
      {"set | list", "unknown binary op: tuple", false},
      {"(ab)+c", "xababc", true},
      {"a?b", "b", true},
      {"[^0-9]x", "1x", false},
      {"[^0-9]x", "ax", true},
      {"", "anything", true},
  };
  for (const auto& c : cases) {
    std::string err;
    auto re = MiniRegex::Compile(c.pattern, &err);
    ASSERT_TRUE(re.has_value()) << c.pattern << ": " << err;
    EXPECT_EQ(re->Search(c.text), c.match) << c.pattern << " in " << c.text;
  }
  std::string err;
  EXPECT_FALSE(MiniRegex::Compile("(ab", &err).has_value());
  EXPECT_FALSE(MiniRegex::Compile("*a", &err).has_value());
}

TEST(HarnessTest, ChunksAndExpectations) {
  std::vector<Chunk> chunks = SplitChunks("a = 1\n---\nb = 2 ### \"oops\"\nc = 3\n---\n# option:x\nd ### `raw\\d`");
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[1].firstLine, 3);
  EXPECT_EQ(chunks[1].text, "\n\nb = 2 ### \"oops\"\nc = 3");
  EXPECT_EQ(chunks[2].firstLine, 6);

  std::vector<std::string> errors;
  std::vector<Expectation> exps = ParseExpectations(chunks[1].text, &errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(exps.size(), 1u);
  EXPECT_EQ(exps[0].line, 3);
  EXPECT_EQ(exps[0].pattern, "oops");
  EXPECT_EQ(MatchError(&exps, 4, "oops"), "line 4: unexpected error: oops");
  EXPECT_EQ(UnusedExpectations(exps).size(), 1u);
  EXPECT_EQ(MatchError(&exps, 3, "big oops"), "");
  EXPECT_TRUE(UnusedExpectations(exps).empty());

  ParseExpectations("x ### not quoted", &errors);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(UnquoteGo("\"a\\\\(b\\x41\""), "a\\(bA");
  EXPECT_EQ(UnquoteGo("`a\\(b`"), "a\\(b");
}

}  // namespace
}  // namespace starlark::testing
