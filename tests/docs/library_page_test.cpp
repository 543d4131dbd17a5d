// docs/library.md is made by scripts/library_doc.py from the header comments
// of lib/ and bench/lib_cycles.txt: the committed page must be what the
// script makes now, so that the page cannot drift from the library. The
// script itself is checked on a small library under fixtures/.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "docs/doc_blocks.h"

namespace tvx::docs {
namespace {

const std::string kFixtures = TEVIX_SOURCE_DIR "/tests/docs/fixtures";

struct Made {
  int status = -1;
  std::string text;  // the page, or the messages
};

Made RunGenerator(const std::string& args) {
  std::string cmd = "python3 '" TEVIX_SOURCE_DIR "/scripts/library_doc.py' --stdout " + args + " 2>&1";
  Made made;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return made;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) made.text.append(buf, n);
  made.status = pclose(pipe);
  return made;
}

TEST(LibraryPage, IsWhatTheGeneratorMakesFromTheLibrary) {
  Made generated = RunGenerator("");
  ASSERT_EQ(generated.status, 0) << "scripts/library_doc.py failed:\n" << generated.text;
  const std::string& made = generated.text;

  std::string page = ReadTextFile(TEVIX_SOURCE_DIR "/docs/library.md");
  if (made == page) return;
  std::istringstream a(page), b(made);
  std::string la, lb;
  int line = 1;
  for (; std::getline(a, la) && std::getline(b, lb) && la == lb; ++line) {
  }
  ADD_FAILURE() << "docs/library.md:" << line << " differs from what scripts/library_doc.py makes; run "
                << "python3 scripts/library_doc.py and commit the page.\n  page:      " << la
                << "\n  generated: " << lb;
}

TEST(LibraryPage, GeneratorReadsHeadersSignaturesZeroPageAndCycles) {
  Made made = RunGenerator("--lib '" + kFixtures + "/lib' --cycles '" + kFixtures + "/cycles.txt'");
  ASSERT_EQ(made.status, 0) << made.text;
  // Each piece of the fixture's page, in this order.
  const char* kPieces[] = {
      "## `demo.tvx`",
      "### `lib_demo_fill`\n\n```text\nlib_demo_fill(count, lib_demo_result)\n```\n\nFills memory.\n",
      "| `count` | WORD | in | own copy |\n| `lib_demo_result` | BYTE | out | library variable |\n",
      // ($fb),y counts two bytes, the macro's $9e and the @ $FD word count;
      // #$22, vic2+$11, data and the code after the helper's rts do not.
      "Zero page: $9E, $FB-$FE. Registers: A, X, Y and the flags are changed.\nCycles: 12 per call (worst case: big).\n",
      "```tvx fragment\n#INCLUDE <other.tvx>\n#INCLUDE <demo.tvx>\nBYTE r\nlib_demo_fill(10, r)\n```\n",
      "(`lib_demo_a`, `lib_demo_b` together.)\n\nShare this text.\n",
      "`lib_demo_a` Zero page: $FD-$FE.",
      "| `v` | BYTE | in and out | own copy |\n",
      "`lib_demo_b` Zero page: none.",
  };
  size_t at = 0;
  for (const char* piece : kPieces) {
    size_t found = made.text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order:\n" << piece << "\nin:\n" << made.text;
    at = found;
  }
}

TEST(LibraryPage, GeneratorFailsOnARoutineTheHeaderDoesNotDescribe) {
  Made made = RunGenerator("--lib '" + kFixtures + "/undocumented' --cycles '" + kFixtures + "/cycles.txt'");
  EXPECT_NE(made.status, 0);
  EXPECT_EQ(made.text, "library_doc.py: lib/quiet.tvx: the routine lib_quiet_go has no entry in the header comment\n");
}

}  // namespace
}  // namespace tvx::docs
