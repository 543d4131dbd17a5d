// cmake --install puts both programs, their man pages, the documentation
// and the bash completion under the prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "docs/doc_blocks.h"
#include "fat16/card_tools.h"

namespace tvx::docs {
namespace {

namespace fs = std::filesystem;

TEST(Install, PutsProgramsManPagesDocsAndCompletionUnderThePrefix) {
  fat16test::TempDir tmp;
  std::string prefix = tmp.Path("prefix");
  fat16test::ToolRun r = fat16test::RunTool({"cmake", "--install", TEVIX_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(r.code, 0) << r.output;
  for (const char* file : {"bin/tevix", "bin/tevix-run", "share/man/man1/tevix.1", "share/man/man1/tevix-run.1",
                           "share/doc/tevix/README.md", "share/doc/tevix/tutorial.md",
                           "share/doc/tevix/library.md", "share/doc/tevix/tevix-run.md",
                           "share/bash-completion/completions/tevix",
                           "share/bash-completion/completions/tevix-run"}) {
    EXPECT_TRUE(fs::exists(fs::path(prefix) / file)) << file << " is not installed";
  }
  fat16test::ToolRun version = fat16test::RunTool({prefix + "/bin/tevix", "-V"});
  EXPECT_EQ(version.code, 0) << version.output;
}

}  // namespace
}  // namespace tvx::docs
