// The heap of memlib run in the simulator. Each case is a program of heap
// calls on a 256-byte heap at $6000-$60FF; afterwards the test reads the
// heap out of memory: the blocks in address order with their size words,
// each marked free when it is on the free list ("u12 f244"), the free list
// in its own order ("600c:244"), and the variables the calls set.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library/mem_image.h"
#include "runtime/run_tvx.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

constexpr const char* kSmallHeap =
    "#DEFINE __LIB_MEM_START = $$6000\n"
    "#DEFINE __LIB_MEM_END = $$60FF\n";
// The programs' own variables, not all of them used by every case.
constexpr const char* kVars = "#PRAGMA _P_IGNORE_UNUSED 1\nWORD a = 1\nWORD b = 1\nWORD c = 1\nWORD d = 1\nWORD e = 1\nWORD f = 1\nWORD g = 1\n"
                              "WORD n1 = 1\nWORD n2 = 1\nWORD n3 = 1\n";

std::string FreeList(const RunResult& r) {
  std::string s;
  uint16_t p = r.PeekWordSymbol("lib_memlib_free_head");
  for (int k = 0; p != 0 && k < 64; ++k, p = r.PeekWord(static_cast<uint16_t>(p + 2))) {
    s += Sprintf("%s%04x:%d", s.empty() ? "" : " ", p, r.PeekWord(p));
  }
  return s;
}

std::string Layout(const RunResult& r, unsigned start, unsigned end) {
  std::set<uint16_t> onList;
  uint16_t p = r.PeekWordSymbol("lib_memlib_free_head");
  for (int k = 0; p != 0 && k < 64; ++k, p = r.PeekWord(static_cast<uint16_t>(p + 2))) onList.insert(p);
  std::string s;
  for (unsigned pos = start; pos <= end;) {
    uint16_t size = r.PeekWord(static_cast<uint16_t>(pos));
    s += Sprintf("%s%s%d", s.empty() ? "" : " ", onList.count(static_cast<uint16_t>(pos)) ? "f" : "u", size);
    if (size == 0) break;
    pos += size;
  }
  return s;
}

struct Case {
  std::string what;
  std::string code;
  std::string layout, freeList;
  std::map<std::string, uint16_t> vars;
};

void RunCases(const std::vector<Case>& cases, const std::string& setup = "") {
  for (const Case& c : cases) {
    auto r = RunTvx(std::string("#INCLUDE <c64start.tvx>\n") + kSmallHeap + "#INCLUDE <memlib.tvx>\n" + kVars + setup +
                    c.code);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r;
    EXPECT_EQ(Layout(r, 0x6000, 0x60ff), c.layout) << c.what;
    EXPECT_EQ(FreeList(r), c.freeList) << c.what;
    for (const auto& [name, want] : c.vars) EXPECT_EQ(r.PeekWordSymbol(name), want) << c.what << ": " << name;
    EXPECT_EQ(r.compilerStderr, "") << c.what;
  }
}

TEST(MemLib, InitAndAllocation) {
  RunCases({
      {"before init nothing is allocated", "lib_mem_malloc(10, a)\n", "u0", "", {{"a", 0}}},
      {"init makes one free block",
       "lib_mem_init\nlib_mem_stats(n1, n2, n3)\n",
       "f256",
       "6000:256",
       {{"n1", 1}, {"n2", 256}, {"n3", 256}}},
      {"first fit in list order",
       "lib_mem_init\n"
       "lib_mem_malloc(10, a)\n"
       "lib_mem_malloc(20, b)\n"
       "lib_mem_malloc(30, c)\n"
       "lib_mem_malloc(1, d)\n"  // the smallest block has room for a list link
       "lib_mem_free(a)\n"
       "lib_mem_free(c)\n"
       "lib_mem_malloc(8, e)\n"    // fits the first entry, c's block, and splits it
       "lib_mem_malloc(40, f)\n"   // fits neither c's rest nor a's block
       "lib_mem_stats(n1, n2, n3)\n",
       "f12 u22 u10 f22 u4 u42 f144",
       "602c:22 6000:12 6070:144",
       {{"a", 0x6002}, {"b", 0x600e}, {"c", 0x6024}, {"d", 0x6044}, {"e", 0x6024}, {"f", 0x6048},
        {"n1", 3}, {"n2", 178}, {"n3", 144}}},
      {"a remainder of exactly 6 is split off",
       "lib_mem_init\nlib_mem_malloc(248, a)\n",
       "u250 f6",
       "60fa:6",
       {{"a", 0x6002}}},
      {"the 6-byte rest takes a 2-byte request whole",
       "lib_mem_init\nlib_mem_malloc(248, a)\nlib_mem_malloc(2, b)\nlib_mem_stats(n1, n2, n3)\n",
       "u250 u6",
       "",
       {{"b", 0x60fc}, {"n1", 0}, {"n2", 0}, {"n3", 0}}},
      {"a remainder of 5 stays with the block",
       "lib_mem_init\nlib_mem_malloc(249, a)\n",
       "u256",
       "",
       {{"a", 0x6002}}},
      {"an exact fit takes the whole heap", "lib_mem_init\nlib_mem_malloc(254, a)\n", "u256", "", {{"a", 0x6002}}},
      {"free then reuse",
       "lib_mem_init\nlib_mem_malloc(10, a)\nlib_mem_malloc(10, b)\nlib_mem_free(a)\nlib_mem_malloc(10, c)\n",
       "u12 u12 f232",
       "6018:232",
       {{"a", 0x6002}, {"b", 0x600e}, {"c", 0x6002}}},
  });
}

TEST(MemLib, RequestsThatCannotBeMetReturnNull) {
  // $FFFF and $FFFE: size + 2 wraps to 1 and 0, which would fit any block.
  RunCases({
      {"size 0, too large, and sizes whose size + 2 wraps",
       "lib_mem_init\n"
       "lib_mem_malloc(0, a)\n"
       "lib_mem_malloc(255, b)\n"
       "lib_mem_malloc($FFFF, c)\n"
       "lib_mem_malloc($FFFE, d)\n"
       "lib_mem_malloc($FFFD, e)\n"
       "lib_mem_stats(n1, n2, n3)\n",
       "f256",
       "6000:256",
       {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}, {"n1", 1}, {"n2", 256}, {"n3", 256}}},
      {"nothing left",
       "lib_mem_init\nlib_mem_malloc(100, a)\nlib_mem_malloc(100, b)\nlib_mem_malloc(60, c)\n",
       "u102 u102 f52",
       "60cc:52",
       {{"a", 0x6002}, {"b", 0x6068}, {"c", 0}}},
      {"free(NULL) changes nothing",
       "lib_mem_init\nlib_mem_malloc(10, a)\nlib_mem_free(NULL)\n",
       "u12 f244",
       "600c:244",
       {}},
      {"freeing a 1-byte allocation keeps the next block's size",
       "lib_mem_init\nlib_mem_malloc(1, a)\nlib_mem_malloc(10, b)\nlib_mem_free(a)\n",
       "f4 u12 f240",
       "6000:4 6010:240",
       {{"a", 0x6002}, {"b", 0x6006}}},
  });
}

TEST(MemLib, DefragMergesRunsOfFreeNeighbours) {
  const std::string sixBlocks =
      "lib_mem_init\n"
      "lib_mem_malloc(10, a)\nlib_mem_malloc(10, b)\nlib_mem_malloc(10, c)\n"
      "lib_mem_malloc(10, d)\nlib_mem_malloc(10, e)\nlib_mem_malloc(10, f)\n";
  RunCases({
      {"nothing to merge", "lib_mem_init\nlib_mem_defrag\n", "f256", "6000:256", {}},
      {"a run of three and a run with the heap's rest",
       sixBlocks + "lib_mem_free(b)\nlib_mem_free(c)\nlib_mem_free(d)\nlib_mem_free(f)\n"
                   "lib_mem_defrag\nlib_mem_stats(n1, n2, n3)\n",
       "u12 f36 u12 f196",
       "603c:196 600c:36",
       {{"n1", 2}, {"n2", 232}, {"n3", 196}}},
      {"the merged block serves a request the pieces could not",
       sixBlocks + "lib_mem_free(b)\nlib_mem_free(c)\nlib_mem_free(d)\nlib_mem_defrag\nlib_mem_malloc(30, g)\n",
       "u12 u36 u12 u12 f184",  // a remainder of 4 stays with the block
       "6048:184",
       {{"g", 0x600e}}},
      {"everything freed becomes one block again",
       sixBlocks + "lib_mem_free(e)\nlib_mem_free(a)\nlib_mem_free(c)\nlib_mem_free(f)\nlib_mem_free(b)\n"
                   "lib_mem_free(d)\nlib_mem_defrag\n",
       "f256",
       "6000:256",
       {}},
      {"stats over a fragmented heap",
       sixBlocks + "lib_mem_free(a)\nlib_mem_free(c)\nlib_mem_free(e)\nlib_mem_stats(n1, n2, n3)\n",
       "f12 u12 f12 u12 f12 u12 f184",
       "6030:12 6018:12 6000:12 6048:184",
       {{"n1", 4}, {"n2", 220}, {"n3", 184}}},
  });
}

TEST(MemLib, DefragKeepsToTheRange) {
  // A program frees a buffer that lies right behind the heap: the heap's
  // last block must not grow over it.
  MemImage outside;
  outside.Put(0x6100, std::string("\x10\x00\x00\x00", 4));  // looks like a 16-byte block
  RunCases({{"a foreign block behind the end is not merged",
             "lib_mem_init\nlib_mem_malloc(10, a)\nlib_mem_free($6102)\nlib_mem_defrag\n",
             "u12 f244",
             "6100:16 600c:244",
             {}}},
           outside.Source());
}

TEST(MemLib, ConfiguredRangeAndWorkingPointer) {
  // Without configuration: $5000-$9FFF and the working pointer at $FA.
  auto r = RunTvx(std::string("#INCLUDE <c64start.tvx>\n#INCLUDE <memlib.tvx>\n") + kVars +
                  "POKEW $02 WITH $1234\n"
                  "lib_mem_init\nlib_mem_malloc(100, a)\nlib_mem_stats(n1, n2, n3)\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(Layout(r, 0x5000, 0x9fff), "u102 f20378");
  EXPECT_EQ(r.PeekWordSymbol("a"), 0x5002);
  EXPECT_EQ(r.PeekWordSymbol("n3"), 0x5000 - 102);
  EXPECT_EQ(r.PeekWord(0x02), 0x1234);

  // A range of its own and the working pointer moved to $02: $FA-$FB stay
  // as the program left them.
  r = RunTvx(std::string("#INCLUDE <c64start.tvx>\n") +
             "#DEFINE __LIB_MEM_START = $$C000\n#DEFINE __LIB_MEM_END = $$C0FF\n#DEFINE __LIB_MEM_ZP_CURRENT = $$02\n"
             "#INCLUDE <memlib.tvx>\n" +
             kVars +
             "POKEW $FA WITH $1234\n"
             "lib_mem_init\nlib_mem_malloc(16, a)\nlib_mem_malloc(16, b)\nlib_mem_free(a)\nlib_mem_defrag\n"
             "lib_mem_free(b)\nlib_mem_defrag\nlib_mem_malloc(300, c)\nlib_mem_stats(n1, n2, n3)\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(Layout(r, 0xc000, 0xc0ff), "f256");
  EXPECT_EQ(r.PeekWordSymbol("a"), 0xc002);
  EXPECT_EQ(r.PeekWordSymbol("b"), 0xc014);
  EXPECT_EQ(r.PeekWordSymbol("c"), 0);
  EXPECT_EQ(r.PeekWordSymbol("n1"), 1);
  EXPECT_EQ(r.PeekWord(0xfa), 0x1234);
}

}  // namespace
}  // namespace tvx::harness
