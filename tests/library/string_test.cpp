// The string library run in the simulator: each test is one program that
// calls a routine for a table of cases and stores the results at $C000 on;
// the strings sit at fixed addresses chosen to start at every offset within
// a page, to cross page boundaries and to be longer than 255 characters.
// Destinations are surrounded by $EE bytes, so a byte written too many or
// too few shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/mem_image.h"
#include "runtime/run_tvx.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

constexpr const char* kHead =
    "#INCLUDE <c64start.tvx>\n"
    "#INCLUDE <string.tvx>\n"
    "WORD n\n"
    "WORD p\n"
    "BYTE b\n";
constexpr uint8_t kFence = 0xee;

// A program under construction: data at fixed addresses, code, and result
// slots from $C000 on. Data placed without an address goes to $2000-$2FFF,
// data with one belongs at $3000 or above; overlapping data is a fault of
// the test and reported as such.
struct Prog {
  MemImage img;
  std::string code;
  uint16_t nextSlot = 0xc000;
  unsigned nextData = 0x2000;
  std::vector<std::pair<unsigned, unsigned>> used;  // [first, last] of each placement

  uint16_t Slot() {
    uint16_t s = nextSlot;
    nextSlot += 2;
    return s;
  }
  uint16_t Reserve(int at, size_t len) {
    unsigned first = at >= 0 ? static_cast<unsigned>(at) : nextData;
    unsigned last = static_cast<unsigned>(first + len - 1);
    if (at < 0) {
      nextData = last + 2;
      EXPECT_LE(last, 0x2fffu) << "test data outgrew its area";
    }
    for (const auto& [f, l] : used) {
      EXPECT_TRUE(last < f || first > l) << Sprintf("test data at $%04x-$%04x overlaps $%04x-$%04x", first, last, f, l);
    }
    used.emplace_back(first, last);
    return static_cast<uint16_t>(first);
  }
  // Places a string (with its terminator) at `at`, or in the free area.
  uint16_t Str(const std::string& s, int at = -1) {
    uint16_t addr = Reserve(at, s.size() + 1);
    img.PutString(addr, s);
    return addr;
  }
  // A destination of len bytes holding `initial`, with a fence byte on each
  // side; returns the address of its first byte.
  uint16_t Dest(const std::string& initial, size_t len, int at = -1) {
    uint16_t addr = static_cast<uint16_t>(Reserve(at < 0 ? -1 : at - 1, len + 2) + 1);
    img.Fill(static_cast<uint16_t>(addr - 1), len + 2, kFence);
    img.Put(addr, initial);
    return addr;
  }
  TvxRunResult Run() const { return RunTvx(std::string(kHead) + img.Source() + code); }
};

// The bytes expected in a destination of `len` bytes (fences included on
// both sides) after `content` was written to its start.
std::vector<uint8_t> Fenced(const std::string& content, size_t len) {
  std::vector<uint8_t> v(len + 2, kFence);
  for (size_t k = 0; k < content.size(); ++k) v[k + 1] = static_cast<uint8_t>(content[k]);
  return v;
}

std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

TEST(StringLib, StrlenAtEveryStartOffsetAndLength) {
  struct Case {
    uint16_t addr;
    size_t len;
  };
  // Start offsets 0 to 3 within the unrolled loop, page crossings, the
  // terminator at the last and at the first byte of a page, and lengths
  // beyond 255.
  const std::vector<Case> cases = {
      {0x3000, 0},   {0x3011, 1},   {0x30fe, 3},   {0x3201, 255}, {0x3402, 256}, {0x3603, 300},
      {0x3800, 600}, {0x3bfc, 3},   {0x3cfd, 3},   {0x3e00, 256}, {0x3f11, 14},  {0x3f80, 127},
  };
  Prog prog;
  std::vector<uint16_t> slots;
  for (const Case& c : cases) {
    prog.Str(Letters(c.len), c.addr);
    slots.push_back(prog.Slot());
    prog.code += Sprintf("lib_string_strlen($%04x, n)\nPOKEW $%04x WITH n\n", c.addr, slots.back());
  }
  auto r = prog.Run();
  ASSERT_TRUE(r.ok()) << r;
  for (size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(r.PeekWord(slots[k]), cases[k].len) << Sprintf("strlen at $%04x", cases[k].addr);
  }
}

TEST(StringLib, StrchrAndStrstrFindFirstOccurrenceOrNull) {
  Prog prog;
  const uint16_t hello = prog.Str("hello");
  const uint16_t empty = prog.Str("");
  const uint16_t longA = prog.Str(std::string(299, 'a') + "b", 0x31f0);  // 'b' on the next page but one
  const uint16_t aaab = prog.Str("aaab");
  const uint16_t hay = prog.Str(Letters(290) + "needle", 0x3381);
  const uint16_t longNeedle = prog.Str(Letters(260, 30), 0x3500);
  const uint16_t longHay = prog.Str("x" + Letters(270, 2), 0x3650);

  struct Case {
    std::string what;
    std::string call;  // sets p
    int want;          // address, or -1 for NULL
  };
  auto chr = [](uint16_t s, int c) { return Sprintf("p = $%04x\nlib_string_strchr(p, %d)\n", s, c); };
  std::vector<Case> cases = {
      {"strchr first char", chr(hello, 'h'), hello},
      {"strchr last char", chr(hello, 'o'), hello + 4},
      {"strchr first of two", chr(hello, 'l'), hello + 2},
      {"strchr missing", chr(hello, 'z'), -1},
      {"strchr terminator", chr(hello, 0), hello + 5},
      {"strchr in empty", chr(empty, 'a'), -1},
      {"strchr terminator of empty", chr(empty, 0), empty},
      {"strchr past two pages", chr(longA, 'b'), longA + 299},
      {"strchr missing in long", chr(longA, 'c'), -1},
  };
  auto str = [&prog](const std::string& s1, const std::string& s2) {
    return Sprintf("lib_string_strstr($%04x, $%04x, p)\n", prog.Str(s1), prog.Str(s2));
  };
  auto strAt = [](uint16_t s1, uint16_t s2) { return Sprintf("lib_string_strstr($%04x, $%04x, p)\n", s1, s2); };
  const uint16_t helloNeedle = prog.Str("he");
  const uint16_t loNeedle = prog.Str("lo");
  const uint16_t none = prog.Str("xyz");
  const uint16_t longer = prog.Str("hellox");
  const uint16_t aab = prog.Str("aab");
  const uint16_t needle = prog.Str("needle");
  std::vector<Case> more = {
      {"strstr at the start", strAt(hello, helloNeedle), hello},
      {"strstr at the end", strAt(hello, loNeedle), hello + 3},
      {"strstr whole string", strAt(hello, hello), hello},
      {"strstr empty needle", strAt(hello, empty), hello},
      {"strstr empty in empty", strAt(empty, empty), empty},
      {"strstr in empty", strAt(empty, helloNeedle), -1},
      {"strstr missing", strAt(hello, none), -1},
      {"strstr needle longer than the string", strAt(hello, longer), -1},
      {"strstr after a false start", strAt(aaab, aab), aaab + 1},
      {"strstr across pages", strAt(hay, needle), hay + 290},
      {"strstr needle of 260", strAt(longHay, longNeedle), longHay + 3},
      {"strstr prefix only", str("abcd", "abcde"), -1},
  };
  cases.insert(cases.end(), more.begin(), more.end());

  std::vector<uint16_t> slots;
  for (const Case& c : cases) {
    slots.push_back(prog.Slot());
    prog.code += c.call + Sprintf("POKEW $%04x WITH p\n", slots.back());
  }
  auto r = prog.Run();
  ASSERT_TRUE(r.ok()) << r;
  for (size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(r.PeekWord(slots[k]), cases[k].want < 0 ? 0 : cases[k].want) << cases[k].what;
  }
}

TEST(StringLib, StrcmpAndMemcmpOrderBytesUnsigned) {
  Prog prog;
  struct Case {
    std::string what;
    std::string call;  // sets b
    int want;          // 0 equal, 1 greater, 2 less
  };
  auto cmp = [&prog](const std::string& s1, const std::string& s2) {
    return Sprintf("lib_string_strcmp($%04x, $%04x, b)\n", prog.Str(s1), prog.Str(s2));
  };
  std::string long1 = Letters(300), long2 = Letters(300);
  long2[280] = 'Z';  // less than any lower-case letter
  const uint16_t l1 = prog.Str(long1, 0x3480), l2 = prog.Str(long2, 0x3601), l3 = prog.Str(long1, 0x37ff);
  std::vector<Case> cases = {
      {"both empty", cmp("", ""), 0},
      {"empty first", cmp("", "a"), 2},
      {"empty second", cmp("a", ""), 1},
      {"equal", cmp("abc", "abc"), 0},
      {"less at the end", cmp("abc", "abd"), 2},
      {"greater at the end", cmp("abd", "abc"), 1},
      {"less at the start", cmp("abc", "bbc"), 2},
      {"prefix is less", cmp("ab", "abc"), 2},
      {"longer is greater", cmp("abc", "ab"), 1},
      {"bytes are unsigned", cmp("\x80", "a"), 1},
      {"long equal", Sprintf("lib_string_strcmp($%04x, $%04x, b)\n", l1, l3), 0},
      {"long differing at 280", Sprintf("lib_string_strcmp($%04x, $%04x, b)\n", l1, l2), 1},
      {"long differing at 280, swapped", Sprintf("lib_string_strcmp($%04x, $%04x, b)\n", l2, l1), 2},
  };
  // memcmp: areas that differ only at their first or last byte, lengths
  // around page sizes; length 0 compares equal even for different areas.
  std::string m1 = Letters(700), m2 = m1;
  m2[0] = 'z' + 1;
  std::string m3 = m1;
  m3[699] = 'A';
  std::string m4 = m1;
  m4[255] = '\xff';
  const uint16_t a1 = prog.Str(m1, 0x3a10), a2 = prog.Str(m2, 0x3d20), a3 = prog.Str(m3, 0x4001),
                 a4 = prog.Str(m4, 0x4300);
  auto mem = [](uint16_t x, uint16_t y, unsigned len) {
    return Sprintf("lib_string_memcmp($%04x, $%04x, %d, b)\n", x, y, len);
  };
  std::vector<Case> more = {
      {"memcmp length 0", mem(a1, a2, 0), 0},
      {"memcmp first byte less", mem(a1, a2, 1), 2},
      {"memcmp first byte greater", mem(a2, a1, 700), 1},
      {"memcmp equal over 699 bytes", mem(a1, a3, 699), 0},
      {"memcmp last of 700 bytes", mem(a1, a3, 700), 1},
      {"memcmp last of 700 bytes, swapped", mem(a3, a1, 700), 2},
      {"memcmp 255 equal bytes", mem(a1, a4, 255), 0},
      {"memcmp byte 255 of 256", mem(a1, a4, 256), 2},
      {"memcmp byte 255 of 257", mem(a4, a1, 257), 1},
      {"memcmp 512 equal bytes", mem(a1, a1, 512), 0},
  };
  cases.insert(cases.end(), more.begin(), more.end());

  std::vector<uint16_t> slots;
  for (const Case& c : cases) {
    slots.push_back(prog.Slot());
    // A value no result can have, so a routine that stores nothing shows.
    prog.code += "b = 99\n" + c.call + Sprintf("POKE $%04x WITH b\n", slots.back());
  }
  auto r = prog.Run();
  ASSERT_TRUE(r.ok()) << r;
  for (size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(r.Peek(slots[k]), cases[k].want) << cases[k].what;
}

TEST(StringLib, StringCopiesStopAtTheirLimits) {
  Prog prog;
  struct Case {
    std::string what;
    uint16_t dest;
    std::vector<uint8_t> want;  // the destination with one fence byte on each side
    int wantP = -1;             // stpcpy: the returned end; -1 for the other routines
    uint16_t slot = 0;          // where the program stored it
  };
  std::vector<Case> cases;
  // op: the call with %s placeholders for source and destination.
  auto add = [&](const std::string& what, const char* op, const std::string& src, const std::string& initial,
                 size_t room, const std::string& result, int at = -1, int srcAt = -1) {
    uint16_t s = prog.Str(src, srcAt);
    uint16_t d = prog.Dest(initial, room, at);
    prog.code += Sprintf(op, Sprintf("$%04x", s), Sprintf("$%04x", d)) + "\n";
    cases.push_back({what, d, Fenced(result, room), -1});
  };
  const std::string hello = "hello", l300 = Letters(300);

  add("strcpy empty", "lib_string_strcpy(%s, %s)", "", "", 4, Z(""));
  add("strcpy hello", "lib_string_strcpy(%s, %s)", hello, "", 8, Z(hello));
  add("strcpy 300 across pages", "lib_string_strcpy(%s, %s)", l300, "", 302, Z(l300), 0x40f0, 0x3e10);

  add("strncpy 0 writes nothing", "lib_string_strncpy(%s, %s, 0)", hello, "", 8, "");
  add("strncpy 1", "lib_string_strncpy(%s, %s, 1)", hello, "", 8, "h");
  add("strncpy without room for the terminator", "lib_string_strncpy(%s, %s, 5)", hello, "", 8, hello);
  add("strncpy with the terminator", "lib_string_strncpy(%s, %s, 6)", hello, "", 8, Z(hello));
  add("strncpy does not pad", "lib_string_strncpy(%s, %s, 10)", hello, "", 12, Z(hello));
  add("strncpy of empty with $FFFF", "lib_string_strncpy(%s, %s, $FFFF)", "", "", 4, Z(""));
  add("strncpy 256 of 300", "lib_string_strncpy(%s, %s, 256)", l300, "", 302, l300.substr(0, 256), 0x4280);
  add("strncpy 257 of 300", "lib_string_strncpy(%s, %s, 257)", l300, "", 302, l300.substr(0, 257), 0x4401);
  add("strncpy 512 of 300", "lib_string_strncpy(%s, %s, 512)", l300, "", 302, Z(l300), 0x4580);

  add("strcat to empty", "lib_string_strcat(%s, %s)", hello, Z(""), 8, Z(hello));
  add("strcat empty", "lib_string_strcat(%s, %s)", "", Z("abc"), 8, Z("abc"));
  add("strcat", "lib_string_strcat(%s, %s)", "def", Z("abc"), 8, Z("abcdef"));
  add("strcat 300 to 200", "lib_string_strcat(%s, %s)", l300, Z(Letters(200, 5)), 502, Z(Letters(200, 5) + l300),
      0x4710);

  add("strncat 0 appends nothing", "lib_string_strncat(%s, %s, 0)", "def", Z("abc"), 8, Z("abc"));
  add("strncat 2", "lib_string_strncat(%s, %s, 2)", "def", Z("abc"), 8, Z("abcde"));
  add("strncat exactly the length", "lib_string_strncat(%s, %s, 3)", "def", Z("abc"), 8, Z("abcdef"));
  add("strncat more than the length", "lib_string_strncat(%s, %s, 10)", "def", Z("abc"), 8, Z("abcdef"));
  add("strncat 256 of 300 to 270", "lib_string_strncat(%s, %s, 256)", l300, Z(Letters(270, 3)), 530,
      Z(Letters(270, 3) + l300.substr(0, 256)), 0x4920);

  // stpcpy returns the address of the terminator it wrote.
  for (const auto& [src, at] : std::vector<std::pair<std::string, int>>{{"", -1}, {hello, -1}, {l300, 0x4c90}}) {
    uint16_t s = prog.Str(src);
    uint16_t d = prog.Dest("", src.size() + 1, at);
    uint16_t slot = prog.Slot();
    cases.push_back({"stpcpy of " + std::to_string(src.size()), d, Fenced(Z(src), src.size() + 1),
                     static_cast<int>(d + src.size()), slot});
    prog.code += Sprintf("p = $%04x\nlib_string_stpcpy($%04x, p)\nPOKEW $%04x WITH p\n", d, s, slot);
  }

  auto r = prog.Run();
  ASSERT_TRUE(r.ok()) << r;
  for (const Case& c : cases) {
    EXPECT_EQ(r.PeekBytes(static_cast<uint16_t>(c.dest - 1), c.want.size()), c.want) << c.what;
    if (c.wantP >= 0) {
      EXPECT_EQ(r.PeekWord(c.slot), c.wantP) << c.what;
    }
  }
}

TEST(StringLib, MemsetAndMemcpyCoverWholePagesAndRests) {
  Prog prog;
  struct Case {
    std::string what;
    uint16_t dest;
    std::vector<uint8_t> want;
  };
  std::vector<Case> cases;
  const std::string src = Letters(4096 + 40);
  const uint16_t srcAt = prog.Reserve(0x3001, src.size());
  prog.img.Put(srcAt, src);
  struct Len {
    size_t len;
    uint16_t dest;
  };
  // Lengths 0, 1, just below, at and above a page, several pages plus a
  // rest, and 4 KiB; destinations at odd offsets so that they cross pages.
  const std::vector<Len> copies = {{0, 0x4102},   {1, 0x4110},   {255, 0x4181}, {256, 0x42a3},
                                   {257, 0x43c5}, {700, 0x44e7}, {4096, 0x4801}};
  for (const Len& l : copies) {
    prog.Dest("", l.len, l.dest);
    prog.code += Sprintf("lib_string_memcpy($%04x, $%04x, %d)\n", srcAt + 7, l.dest, l.len);
    cases.push_back({Sprintf("memcpy %d", l.len), l.dest, Fenced(src.substr(7, l.len), l.len)});
  }
  const std::vector<Len> fills = {{0, 0x5a02}, {1, 0x5a10}, {255, 0x5a81}, {256, 0x5ba3}, {257, 0x5cc5}, {700, 0x5de7}};
  for (const Len& l : fills) {
    prog.Dest("", l.len, l.dest);
    prog.code += Sprintf("lib_string_memset($%04x, $5a, %d)\n", l.dest, l.len);
    cases.push_back({Sprintf("memset %d", l.len), l.dest, Fenced(std::string(l.len, '\x5a'), l.len)});
  }
  auto r = prog.Run();
  ASSERT_TRUE(r.ok()) << r;
  for (const Case& c : cases) {
    EXPECT_EQ(r.PeekBytes(static_cast<uint16_t>(c.dest - 1), c.want.size()), c.want) << c.what;
  }
}

}  // namespace
}  // namespace tvx::harness
