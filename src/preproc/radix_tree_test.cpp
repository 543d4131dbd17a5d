#include "preproc/radix_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace tvx {
namespace {

std::string Longest(const RadixTree& t, std::string_view text) {
  size_t len = 0;
  const std::string* value = nullptr;
  if (!t.LongestPrefix(text, &len, &value)) return "<none>";
  return std::string(text.substr(0, len)) + "=" + *value;
}

TEST(RadixTreeTest, InsertReplaceGetAndLongestPrefix) {
  RadixTree t;
  EXPECT_TRUE(t.Insert("abc", "1"));
  EXPECT_TRUE(t.Insert("ab", "2"));     // splits the "abc" edge
  EXPECT_TRUE(t.Insert("abd", "3"));
  EXPECT_FALSE(t.Insert("ab", "2b"));   // replaces
  EXPECT_EQ(t.Size(), 3u);
  ASSERT_NE(t.Get("ab"), nullptr);
  EXPECT_EQ(*t.Get("ab"), "2b");
  EXPECT_EQ(t.Get("a"), nullptr);
  EXPECT_EQ(t.Get("abcd"), nullptr);

  EXPECT_EQ(Longest(t, "abcdef"), "abc=1");
  EXPECT_EQ(Longest(t, "abx"), "ab=2b");
  EXPECT_EQ(Longest(t, "a"), "<none>");
  EXPECT_EQ(Longest(t, ""), "<none>");
  EXPECT_TRUE(t.Insert("", "root"));
  EXPECT_EQ(Longest(t, "zz"), "=root");
}

TEST(RadixTreeTest, DeleteKeepsOtherKeysReachable) {
  RadixTree t;
  for (const char* k : {"a", "ab", "abc", "abd", "b"}) t.Insert(k, k);
  EXPECT_FALSE(t.Delete("abx"));
  EXPECT_FALSE(t.Delete("x"));
  EXPECT_TRUE(t.Delete("ab"));   // inner node with two children
  EXPECT_FALSE(t.Delete("ab"));
  EXPECT_TRUE(t.Delete("abd"));  // leaves "abc" as only child: merged
  EXPECT_EQ(Longest(t, "abcz"), "abc=abc");
  EXPECT_EQ(Longest(t, "abz"), "a=a");
  EXPECT_TRUE(t.Delete("a"));
  EXPECT_EQ(Longest(t, "abz"), "<none>");
  EXPECT_EQ(t.Size(), 2u);

  std::string order;
  t.Walk([&](std::string_view k, const std::string& v) { order += std::string(k) + ":" + v + ","; });
  EXPECT_EQ(order, "abc:abc,b:b,");
}

// The tree against a plain std::map over random keys from a small alphabet,
// so that edges are split and merged often.
TEST(RadixTreeTest, MatchesReferenceMapUnderRandomOperations) {
  std::mt19937 rng(12345);
  auto randomKey = [&] {
    std::string k;
    size_t n = rng() % 5;
    for (size_t i = 0; i < n; ++i) k += "ab\xc3\x80"[rng() % 4];
    return k;
  };
  RadixTree t;
  std::map<std::string, std::string> ref;
  for (int step = 0; step < 4000; ++step) {
    std::string k = randomKey();
    if (rng() % 3 == 0) {
      EXPECT_EQ(t.Delete(k), ref.erase(k) == 1) << k;
    } else {
      std::string v = std::to_string(step);
      EXPECT_EQ(t.Insert(k, v), ref.find(k) == ref.end()) << k;
      ref[k] = v;
    }
    ASSERT_EQ(t.Size(), ref.size());
    for (unsigned char b : std::string("ab\xc3\x80")) {
      bool any = false;
      for (const auto& kv : ref) any |= !kv.first.empty() && static_cast<unsigned char>(kv.first[0]) == b;
      ASSERT_EQ(t.MayStartWith(b), any) << int(b);
    }
    std::string text = randomKey() + randomKey();
    std::string want = "<none>";
    for (size_t len = 0; len <= text.size(); ++len) {
      auto it = ref.find(text.substr(0, len));
      if (it != ref.end()) want = it->first + "=" + it->second;
    }
    ASSERT_EQ(Longest(t, text), want) << "text " << text;
  }
  std::map<std::string, std::string> walked;
  std::string prev;
  bool firstKey = true;
  t.Walk([&](std::string_view k, const std::string& v) {
    if (!firstKey) {
      EXPECT_LT(prev, std::string(k));
    }
    firstKey = false;
    prev = std::string(k);
    walked[std::string(k)] = v;
  });
  EXPECT_EQ(walked, ref);
}

}  // namespace
}  // namespace tvx
