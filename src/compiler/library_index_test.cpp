#include "compiler/library_index.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

TEST(LibraryIndexTest, FindsTheFileDeclaringAFunction) {
  std::map<std::string, std::string_view, std::less<>> files = {
      {"lib/io.tvx", "// FUNC not_a_decl\nBYTE x\nFUNC lib_io_put ( {BYTE c} )\n  func lib_io_get\nFEND\n"},
      {"lib/sub/deep.tvx", "FUNC\tdeep_one\nFUNCTION nope\n"},
      {"lib/notes.txt", "FUNC ignored\n"},
  };
  auto index = BuildLibraryIndex(files);
  EXPECT_EQ(index.size(), 3u);
  EXPECT_EQ(index["lib_io_put"], "io.tvx");
  EXPECT_EQ(index["lib_io_get"], "io.tvx");
  EXPECT_EQ(index["deep_one"], "sub/deep.tvx");
  // The embedded library itself.
  EXPECT_EQ(LibraryFileDefining("lib_cbmio_print"), "cbmiolib.tvx");
  EXPECT_EQ(LibraryFileDefining("lib_multdiv_divmod"), "multdivlib.tvx");
  EXPECT_EQ(LibraryFileDefining("no_such_routine"), "");
}

}  // namespace
}  // namespace tvx
