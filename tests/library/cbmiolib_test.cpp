// cbmiolib run in the simulator, on a C64 (MACHINE_C64, the $AB1E path) and
// without MACHINE_C64 (the CHROUT loop): every output routine over a table
// of cases, and line input into a buffer.
//
// The simulator's $AB1E stops at a quote and refuses strings without an end
// in 256 bytes, as the ROM does, so the strings with a quote and the long
// strings show that print takes them past the ROM routine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_run.h"
#include "util/format.h"

namespace tvx::harness {
namespace {

struct Machine {
  const char* name;
  std::string prelude;
};

const std::vector<Machine> kMachines = {
    {"C64", "#INCLUDE <c64start.tvx>\n#INCLUDE <cbmiolib.tvx>\n"},
    {"other", "#INCLUDE <c64start.tvx>\n#UNDEF MACHINE_C64\n#INCLUDE <cbmiolib.tvx>\n"},
};

// Data after the program's code: strings the cases print by their labels.
std::string StringData() {
  return "GOTO data_end\n"
         "ASM\n"
         "quoted\t!pet \"a\", $22, \"b\", 0\n"
         "len255\t!fill 255, $41\n\t!8 0\n"
         "len256\t!fill 256, $42\n\t!8 0\n"
         "len300\t!fill 299, $43\n\t!8 $44, 0\n"
         "ENDASM\n"
         "LABEL data_end\n";
}

TEST(CbmioLib, OutputRoutines) {
  struct Case {
    std::string code;
    std::string printed;  // raw PETSCII
  };
  const std::vector<Case> cases = {
      {"lib_cbmio_print(\"HELLO\")", "HELLO"},
      {"lib_cbmio_print(\"\")", ""},
      {"lib_cbmio_print(@quoted)", "A\"B"},
      {"lib_cbmio_print(@len255)", std::string(255, 'A')},
      {"lib_cbmio_print(@len256)", std::string(256, 'B')},
      {"lib_cbmio_print(@len300)", std::string(299, 'C') + "D"},
      {"lib_cbmio_printlf(\"HI\")", "HI\r"},
      {"lib_cbmio_printlf(\"\")", "\r"},
      {"lib_cbmio_lf", "\r"},
      {"lib_cbmio_home", "\x13"},
      {"lib_cbmio_cls", "\x93"},
      {"lib_cbmio_hexoutb($00)", "00"},
      {"lib_cbmio_hexoutb($0f)", "0F"},
      {"lib_cbmio_hexoutb($a0)", "A0"},
      {"lib_cbmio_hexoutb($ff)", "FF"},
      {"lib_cbmio_hexoutw($0000)", "0000"},
      {"lib_cbmio_hexoutw($beef)", "BEEF"},
      {"lib_cbmio_hexoutw($ffff)", "FFFF"},
      {"WORD wv = $1a2b\nlib_cbmio_hexoutw(wv)\nlib_cbmio_hexoutw(wv)", "1A2B1A2B"},
  };
  std::vector<std::string> codes;
  for (const auto& c : cases) codes.push_back(c.code);
  for (const auto& m : kMachines) {
    auto got = PrintedPerCase(m.prelude + StringData(), codes);
    ASSERT_TRUE(got.run.ok()) << m.name << ": " << got.run;
    EXPECT_EQ(got.run.compilerStderr, "") << m.name;
    ASSERT_EQ(got.printed.size(), cases.size()) << m.name << ": " << got.run.rawOutput;
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(got.printed[i], cases[i].printed) << m.name << ": " << cases[i].code;
    }
  }
}

TEST(CbmioLib, PrintUsesTheRomRoutineOnlyOnAC64) {
  for (const auto& m : kMachines) {
    auto r = RunTvx(m.prelude + "lib_cbmio_print(\"X\")\n");
    ASSERT_TRUE(r.ok()) << m.name << ": " << r;
    bool rom = r.asmText.find("\tjmp $ab1e\n") != std::string::npos;
    EXPECT_EQ(rom, std::string(m.name) == "C64") << m.name;
  }
}

TEST(CbmioLib, InputReadsALineIntoTheBuffer) {
  // Three lines into three buffers that start out filled with $ee: the
  // RETURN becomes the terminating zero and nothing after it is written.
  const std::string longLine(300, 'L');
  struct Case {
    uint16_t buffer;
    std::string line;
  };
  const std::vector<Case> cases = {{0xc000, ""}, {0xc010, "A"}, {0xc100, longLine}, {0xc300, "WHEN INPUT ENDS"}};
  TvxRunOptions options;
  for (const auto& c : cases) options.input += c.line + (c.line == "WHEN INPUT ENDS" ? "" : "\n");
  for (const auto& m : kMachines) {
    std::string src = m.prelude +
                      "ASM\n\tlda #$ee\n\tldx #0\n-\tsta $c000,x\n\tsta $c100,x\n\tsta $c200,x\n\tsta $c300,x\n"
                      "\tinx\n\tbne -\nENDASM\n";
    for (const auto& c : cases) src += Sprintf("lib_cbmio_input(%d)\n", c.buffer);
    auto r = RunTvx(src, options);
    ASSERT_TRUE(r.ok()) << m.name << ": " << r;
    for (const auto& c : cases) {
      std::vector<uint8_t> want(c.line.begin(), c.line.end());
      want.push_back(0);
      want.push_back(0xee);
      EXPECT_EQ(r.PeekBytes(c.buffer, want.size()), want) << m.name << ": line of " << c.line.size();
    }
  }
}

}  // namespace
}  // namespace tvx::harness
