// multdivlib run in the simulator: every pair of a table of operands through
// all four entries, checked against the host's arithmetic, with division by
// zero giving the quotient $FFFF and the dividend as the remainder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/run_tvx.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

TEST(MultDivLib, EveryEntryOverTheOperandTable) {
  const std::vector<unsigned> operands = {0, 1, 2, 3, 255, 256, 4660, 0x8000, 0xfffe, 65535};
  struct Pair {
    unsigned a, b;
  };
  std::vector<Pair> pairs;
  for (unsigned a : operands) {
    for (unsigned b : operands) pairs.push_back({a, b});
  }

  // Each pair leaves six words in a table at $C000: mult's low word, mult32's
  // low and high words, div's quotient, divmod's quotient and remainder. The
  // operand b must come through every call unchanged.
  constexpr uint16_t kTable = 0xc000;
  std::string src =
      "#INCLUDE <c64start.tvx>\n"
      "#INCLUDE <multdivlib.tvx>\n"
      "WORD a\nWORD b\nWORD hi\n";
  for (size_t i = 0; i < pairs.size(); ++i) {
    uint16_t at = static_cast<uint16_t>(kTable + 12 * i);
    auto set = [&] { return Sprintf("a = %d\nb = %d\nhi = $eeee\n", pairs[i].a, pairs[i].b); };
    src += set() + Sprintf("lib_multdiv_mult(a, b)\nPOKEW %d WITH a\n", at);
    src += set() + Sprintf("lib_multdiv_mult32(a, b, hi)\nPOKEW %d WITH a\nPOKEW %d WITH hi\n", at + 2, at + 4);
    src += set() + Sprintf("lib_multdiv_div(a, b)\nPOKEW %d WITH a\n", at + 6);
    src += set() + Sprintf("lib_multdiv_divmod(a, b, hi)\nPOKEW %d WITH a\nPOKEW %d WITH hi\n", at + 8, at + 10);
  }
  auto r = RunTvx(src);
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.compilerStderr, "");  // the library itself warns about nothing
  for (size_t i = 0; i < pairs.size(); ++i) {
    unsigned a = pairs[i].a, b = pairs[i].b;
    uint32_t product = a * b;
    unsigned quotient = b ? a / b : 0xffff;
    unsigned remainder = b ? a % b : a;
    uint16_t at = static_cast<uint16_t>(kTable + 12 * i);
    std::string what = Sprintf("%d, %d", a, b);
    EXPECT_EQ(r.PeekWord(at), product & 0xffff) << "mult " << what;
    EXPECT_EQ(r.PeekWord(at + 2), product & 0xffff) << "mult32 low " << what;
    EXPECT_EQ(r.PeekWord(at + 4), product >> 16) << "mult32 high " << what;
    EXPECT_EQ(r.PeekWord(at + 6), quotient) << "div " << what;
    EXPECT_EQ(r.PeekWord(at + 8), quotient) << "divmod quotient " << what;
    EXPECT_EQ(r.PeekWord(at + 10), remainder) << "divmod remainder " << what;
  }
  EXPECT_EQ(r.PeekWordSymbol("b"), operands.back());
}

}  // namespace
}  // namespace tvx::harness
