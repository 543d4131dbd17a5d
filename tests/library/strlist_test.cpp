// String lists run in the simulator: lists built with lib_strlist_add and
// lib_strlist2_str_to_strlist are read back out of memory by following
// their links, and count, get and strget are checked against them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/mem_image.h"
#include "runtime/run_tvx.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

// The strings of the list that starts at `item`, by its links.
std::vector<std::string> ReadList(const RunResult& r, uint16_t item) {
  std::vector<std::string> words;
  for (int k = 0; item != 0 && k < 100; ++k, item = r.PeekWord(item)) {
    std::string s;
    for (uint16_t p = static_cast<uint16_t>(item + 2); r.Peek(p) != 0 && s.size() < 1000; ++p) {
      s += static_cast<char>(r.Peek(p));
    }
    words.push_back(s);
  }
  return words;
}

std::string Show(const std::vector<std::string>& v) {
  std::string s = "[";
  for (const auto& w : v) s += (s.size() > 1 ? "|" : "") + w;
  return s + "]";
}

constexpr const char* kHead =
    "#INCLUDE <c64start.tvx>\n"
    "#INCLUDE <strlist2.tvx>\n"
    "#PRAGMA _P_IGNORE_UNUSED 1\n"
    "WORD w\n";

TEST(StrList, AddCountGetAndStrget) {
  // Lists of 0, 1 and 3 items (one of them empty, one of 300 characters);
  // for each, count and get/strget of every item, of $FFFF and of the item
  // behind the last.
  const std::string l300 = Letters(300);
  struct List {
    std::string name;
    std::vector<std::string> items;
  };
  const std::vector<List> lists = {{"none", {}}, {"one", {"alpha"}}, {"three", {"first", "", l300}}};
  MemImage img;
  uint16_t text = 0x3000;
  std::string src = std::string(kHead) + "lib_mem_init\n";
  std::vector<std::vector<uint16_t>> textAt(lists.size());
  for (size_t k = 0; k < lists.size(); ++k) {
    src += Sprintf("WORD %s = 1\n", lists[k].name);
    src += Sprintf("%s = NULL\n", lists[k].name);  // adding to NULL starts a list
    for (const auto& item : lists[k].items) {
      img.PutString(text, item);
      textAt[k].push_back(text);
      src += Sprintf("lib_strlist_add(%s, $%04x)\n", lists[k].name, text);
      text = static_cast<uint16_t>(text + item.size() + 1);
    }
  }
  // Results: count, then get and strget for items 0 .. n and $FFFF.
  uint16_t slot = 0xc000;
  struct Query {
    size_t list;
    std::string what;
    uint16_t slot;
  };
  std::vector<Query> queries;
  for (size_t k = 0; k < lists.size(); ++k) {
    const std::string& l = lists[k].name;
    src += Sprintf("lib_strlist_count(%s, w)\nPOKEW $%04x WITH w\n", l, slot);
    queries.push_back({k, "count", slot});
    slot += 2;
    std::vector<unsigned> numbers;
    for (unsigned n = 0; n <= lists[k].items.size(); ++n) numbers.push_back(n);
    numbers.push_back(0xffff);
    for (unsigned n : numbers) {
      for (const char* fn : {"get", "strget"}) {
        src += Sprintf("w = 1\nlib_strlist_%s(%s, %d, w)\nPOKEW $%04x WITH w\n", fn, l, n, slot);
        queries.push_back({k, Sprintf("%s %d", fn, n), slot});
        slot += 2;
      }
    }
  }
  auto r = RunTvx(src.substr(0, std::string(kHead).size()) + img.Source() + src.substr(std::string(kHead).size()));
  ASSERT_TRUE(r.ok()) << r;

  std::vector<std::vector<uint16_t>> itemAt(lists.size());
  for (size_t k = 0; k < lists.size(); ++k) {
    uint16_t head = r.PeekWordSymbol(lists[k].name);
    EXPECT_EQ(Show(ReadList(r, head)), Show(lists[k].items)) << lists[k].name;
    for (uint16_t p = head; p != 0 && itemAt[k].size() < 10; p = r.PeekWord(p)) itemAt[k].push_back(p);
  }
  for (const Query& q : queries) {
    const auto& items = itemAt[q.list];
    unsigned want = 0;
    if (q.what == "count") {
      want = (items.size() - 1) & 0xffff;  // one item gives 0, none $FFFF
    } else {
      unsigned n = static_cast<unsigned>(std::stoul(q.what.substr(q.what.find(' ') + 1)));
      if (n == 0xffff && !items.empty()) n = static_cast<unsigned>(items.size() - 1);
      if (n < items.size()) want = items[n] + (q.what[0] == 's' ? 2 : 0);
    }
    EXPECT_EQ(r.PeekWord(q.slot), want) << lists[q.list].name << ": " << q.what;
  }
}

TEST(StrList, FreeAndAllocationFailure) {
  // A heap of 64 bytes: three items of 8 to 10 bytes fit, a fourth of 43
  // does not.
  const std::string tooLong = std::string(40, 'x');
  auto r = RunTvx(std::string("#INCLUDE <c64start.tvx>\n") +
                  "#DEFINE __LIB_MEM_START = $$6000\n#DEFINE __LIB_MEM_END = $$603F\n" + kHead +
                  "WORD l = NULL\nWORD kept\nWORD empty = NULL\nWORD n1\nWORD n2\nWORD n3\n"
                  "lib_mem_init\n"
                  "lib_strlist_add(l, \"one\")\n"
                  "lib_strlist_add(l, \"two\")\n"
                  "lib_strlist_add(l, \"three\")\n"
                  "kept = l\n"
                  "lib_strlist_add(l, \"" + tooLong + "\")\n"
                  "POKEW $c000 WITH l\n"  // NULL: the add failed
                  "lib_strlist_add(empty, \"" + tooLong + "\")\n"
                  "POKEW $c002 WITH empty\n"
                  "lib_strlist_count(kept, w)\n"
                  "POKEW $c004 WITH w\n"
                  "lib_strlist_free(kept)\n"
                  "lib_mem_defrag\n"
                  "lib_mem_stats(n1, n2, n3)\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.PeekWord(0xc000), 0);
  EXPECT_EQ(r.PeekWord(0xc002), 0);
  EXPECT_EQ(r.PeekWord(0xc004), 2);  // the list itself is intact
  EXPECT_EQ(r.PeekWordSymbol("kept"), 0);
  // Every item went back: one free block of the whole heap.
  EXPECT_EQ(r.PeekWordSymbol("n1"), 1);
  EXPECT_EQ(r.PeekWordSymbol("n2"), 64);
}

TEST(StrList, SplittingIntoWords) {
  struct Case {
    std::string text;
    char separator;
    std::vector<std::string> words;
  };
  const std::string longWord = Letters(270);
  const std::vector<Case> cases = {
      {"", ' ', {}},
      {"   ", ' ', {}},
      {"one", ' ', {"one"}},
      {" leading", ' ', {"leading"}},
      {"trailing ", ' ', {"trailing"}},
      {"two  spaces", ' ', {"two", "spaces"}},
      {"  all   of   them  ", ' ', {"all", "of", "them"}},
      {"x,,y,", ',', {"x", "y"}},
      {"a b", ',', {"a b"}},
      {"a b", '\0', {"a b"}},
      {"short " + longWord + " end", ' ', {"short", longWord, "end"}},
  };
  MemImage img;
  uint16_t at = 0x3000;
  std::string code = "lib_mem_init\n";
  for (size_t k = 0; k < cases.size(); ++k) {
    img.PutString(at, cases[k].text);
    code += Sprintf("WORD l%d = NULL\nlib_strlist2_str_to_strlist($%04x, %d, l%d)\n", k, at,
                    static_cast<uint8_t>(cases[k].separator), k);
    at = static_cast<uint16_t>(at + cases[k].text.size() + 1);
  }
  // Appending to a list that has items already.
  code += "WORD more = NULL\nlib_strlist_add(more, \"first\")\nlib_strlist2_str_to_strlist(\"  a b \", 32, more)\n";
  auto r = RunTvx(std::string(kHead) + img.Source() + code);
  ASSERT_TRUE(r.ok()) << r;
  for (size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(Show(ReadList(r, r.PeekWordSymbol(Sprintf("l%d", k)))), Show(cases[k].words))
        << "\"" << cases[k].text << "\" at '" << cases[k].separator << "'";
  }
  EXPECT_EQ(Show(ReadList(r, r.PeekWordSymbol("more"))), "[first|a|b]");
  // The source strings are left as they were.
  at = 0x3000;
  for (const Case& c : cases) {
    EXPECT_EQ(r.PeekBytes(at, c.text.size() + 1), std::vector<uint8_t>(c.text.c_str(), c.text.c_str() + c.text.size() + 1));
    at = static_cast<uint16_t>(at + c.text.size() + 1);
  }
}

TEST(StrList, SplittingStopsWhenTheHeapIsFull) {
  // 32 bytes: the first call's two words take 7 + 8 bytes, the second
  // call's first word the remaining 17, and its second word finds no room.
  auto r = RunTvx(std::string("#INCLUDE <c64start.tvx>\n") +
                  "#DEFINE __LIB_MEM_START = $$6000\n#DEFINE __LIB_MEM_END = $$601F\n" + kHead +
                  "WORD l = NULL\nWORD ok = NULL\n"
                  "lib_mem_init\n"
                  "lib_strlist2_str_to_strlist(\"ab cde\", 32, ok)\n"
                  "lib_strlist2_str_to_strlist(\"fghijklmnop q\", 32, l)\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(Show(ReadList(r, r.PeekWordSymbol("ok"))), "[ab|cde]");
  EXPECT_EQ(r.PeekWordSymbol("l"), 0);
}

TEST(StrList, RunsWhereSelfModifyingCodeIsForbidden) {
  // string, memlib, strlist and strlist2 reach memory only through
  // zero-page pointers, so a program that forbids self-modifying code (to
  // run from ROM, say) can use them.
  auto r = RunTvx(std::string("#INCLUDE <c64start.tvx>\n#PRAGMA _P_USE_IMMUTABLE_CODE 1\n") + kHead +
                  "WORD l = NULL\n"
                  "lib_mem_init\n"
                  "lib_strlist2_str_to_strlist(\"a bc\", 32, l)\n"
                  "lib_strlist_strget(l, 1, w)\n"
                  "lib_string_strlen(w, w)\n"
                  "lib_strlist_free(l)\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.PeekWordSymbol("w"), 2);
  EXPECT_EQ(r.PeekWordSymbol("l"), 0);
}

}  // namespace
}  // namespace tvx::harness
