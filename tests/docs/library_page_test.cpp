// docs/library.md is made by scripts/library_doc.py from the header comments
// of lib/ and bench/lib_cycles.txt: the committed page must be what the
// script makes now, so that the page cannot drift from the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "docs/doc_blocks.h"

namespace tvx::docs {
namespace {

TEST(LibraryPage, IsWhatTheGeneratorMakesFromTheLibrary) {
  std::string cmd = "python3 '" TEVIX_SOURCE_DIR "/scripts/library_doc.py' --stdout 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string made;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) made.append(buf, n);
  int status = pclose(pipe);
  ASSERT_EQ(status, 0) << "scripts/library_doc.py failed:\n" << made;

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

}  // namespace
}  // namespace tvx::docs
