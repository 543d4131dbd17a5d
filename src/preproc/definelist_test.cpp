#include "preproc/definelist.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tvx {
namespace {

struct ReplaceCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> defines;  // added in order
  std::string text;
  std::string want;
};

TEST(DefineListTest, ReplaceDefines) {
  const std::vector<ReplaceCase> cases = {
      {"no defines", {}, "LET a = b", "LET a = b"},
      {"inside a word", {{"NULL", "0"}}, "NULLIFY", "0IFY"},
      {"longest wins", {{"A", "1"}, {"AB", "2"}}, "ABA", "21"},
      {"shorter then longer", {{"A", "1"}, {"AB", "2"}}, "AAB", "12"},
      {"no rescan of values", {{"X", "Y"}, {"Y", "Z"}}, "X Y", "Y Z"},
      {"value fixed at definition", {{"Y", "Z"}, {"X", "Y"}}, "X", "Y"},
      {"empty value deletes", {{"GONE", ""}}, "aGONEbGONE", "ab"},
      {"inside quotes", {{"hi", "yo"}}, "PRINT \"hi\" // hi", "PRINT \"yo\" // yo"},
      {"multi-byte passes", {{"A", "1"}}, "\xc3\xa9" "A\xe2\x82\xac", "\xc3\xa9" "1\xe2\x82\xac"},
      {"no match inside a UTF-8 sequence", {{"\xa9", "X"}}, "\xc3\xa9 \xa9", "\xc3\xa9 X"},
      {"invalid bytes one at a time", {{"\xa9", "X"}}, "\xc3\xc3\xa9", "\xc3\xc3\xa9"},
      {"stray continuation byte matches", {{"\xa9", "X"}}, "a\xa9", "aX"},
      {"names with dots", {{"sl.strget", "lib_strlist_strget"}}, "sl.strget(a)", "lib_strlist_strget(a)"},
  };
  for (const auto& c : cases) {
    DefineList d;
    for (const auto& [n, v] : c.defines) d.Add(n, v);
    EXPECT_EQ(d.ReplaceDefines(c.text), c.want) << c.name;
  }
}

TEST(DefineListTest, ChainedDefinesDependOnOrderOfDefinition) {
  // #DEFINE substitutes earlier defines into the value before storing it.
  auto define = [](DefineList& d, const std::string& n, const std::string& v) { d.Add(n, d.ReplaceDefines(v)); };
  DefineList xFirst;
  define(xFirst, "X", "Y");
  define(xFirst, "Y", "Z");
  EXPECT_EQ(xFirst.ReplaceDefines("X"), "Y");
  DefineList yFirst;
  define(yFirst, "Y", "Z");
  define(yFirst, "X", "Y");
  EXPECT_EQ(yFirst.ReplaceDefines("X"), "Z");
}

TEST(DefineListTest, AddDefinedDeleteAndPrefix) {
  DefineList d;
  d.Add("x", "lower");
  d.Add("x", "again");  // replaces
  EXPECT_TRUE(d.Defined("x"));
  EXPECT_FALSE(d.Defined("X"));  // case-sensitive
  EXPECT_FALSE(d.Defined("xx"));
  EXPECT_EQ(*d.Value("x"), "again");
  d.Add("xyz", "3");
  auto m = d.LongestPrefixString("xyzzy");
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.name, "xyz");
  EXPECT_EQ(m.value, "3");
  EXPECT_FALSE(d.LongestPrefixString("yx").found);
  EXPECT_TRUE(d.Delete("x"));
  EXPECT_FALSE(d.Delete("x"));
  EXPECT_EQ(d.ReplaceDefines("x xyz"), "x 3");
}

TEST(DefineListTest, DollarEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"$$5000", "$5000"},
      {"$d000", "\xd0" "00"},
      {"$41", "A"},
      {"$4", "$4"},
      {"$G1", "$G1"},
      {"a$", "a$"},
      {"$$$41", "$A"},
      {"$ff$FF", "\xff\xff"},
      {"plain", "plain"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ExpandDollarEscapes(in), want) << in;

  DefineList d;
  d.Add("START", "$$5000");
  EXPECT_EQ(d.ReplaceDefines("ORIGIN START"), "ORIGIN $5000");
  EXPECT_EQ(HexToByte('a', 'F'), 0xaf);
  EXPECT_EQ(HexToByte('g', '1'), 0x01);
}

}  // namespace
}  // namespace tvx
