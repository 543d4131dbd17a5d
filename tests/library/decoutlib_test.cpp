// decoutlib run in the simulator: bytes and words printed in decimal
// without leading zeros, from variables and constants, and a second call
// that must not show digits of the first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_run.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

TEST(DecoutLib, PrintsWithoutLeadingZeros) {
  std::vector<std::string> codes, want;
  for (unsigned v : {0u, 1u, 9u, 10u, 99u, 100u, 101u, 199u, 200u, 255u}) {
    codes.push_back(Sprintf("bv = %d\nlib_decout_decoutb(bv)", v));
    want.push_back(Sprintf("%d", v));
  }
  for (unsigned v : {0u, 9u, 10u, 255u, 256u, 1000u, 1009u, 9999u, 10000u, 10001u, 39999u, 60000u, 65535u}) {
    codes.push_back(Sprintf("wv = %d\nlib_decout_decoutw(wv)", v));
    want.push_back(Sprintf("%d", v));
  }
  // A long number, then short ones: nothing of the first is left over.
  codes.push_back("lib_decout_decoutw(65535)\nlib_decout_decoutw(7)\nlib_decout_decoutb(42)");
  want.push_back("65535742");
  auto got = PrintedPerCase(
      "#INCLUDE <c64start.tvx>\n#INCLUDE <cbmiolib.tvx>\n#INCLUDE <decoutlib.tvx>\nBYTE bv\nWORD wv\n", codes);
  ASSERT_TRUE(got.run.ok()) << got.run;
  EXPECT_EQ(got.run.compilerStderr, "");
  EXPECT_EQ(got.printed, want);
}

TEST(DecoutLib, KeepsWhatItCallsWhenUncalledFunctionsAreRemoved) {
  auto r = RunTvx(
      "#INCLUDE <c64start.tvx>\n#PRAGMA _P_REMOVE_UNUSED 1\n#INCLUDE <cbmiolib.tvx>\n#INCLUDE <decoutlib.tvx>\n"
      "lib_decout_decoutw(12345)\n");
  ASSERT_TRUE(r.ok()) << r;
  EXPECT_EQ(r.output, "12345");
  EXPECT_EQ(r.asmText.find("\nlib_decout_decoutb\n"), std::string::npos);
}

TEST(DecoutLib, NeedsCbmiolibIncludedFirst) {
  auto r = RunTvx("#INCLUDE <c64start.tvx>\n#INCLUDE <decoutlib.tvx>\n");
  ASSERT_FALSE(r.compiled);
  EXPECT_NE(r.compilerStderr.find("function \"lib_cbmio_print\" not declared"), std::string::npos)
      << r.compilerStderr;
}

}  // namespace
}  // namespace tvx::harness
