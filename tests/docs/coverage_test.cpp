// The reference pages name everything the compiler and the library offer:
// every statement keyword of the compiler's statement registry (and the
// block words the compile driver reads itself), every preprocessor
// directive and every pragma the code asks for has a heading (or, for a
// pragma, a table row) in docs/language.md, and every public routine of
// lib/ a heading in docs/library.md. A public routine is a FUNC of a
// library file whose name starts with lib_; the library has no FUNCs of
// that name that are internal. A test fails naming each entry that is
// missing, and is skipped while its page does not exist yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "commands/register.h"
#include "compiler/compiler.h"
#include "compiler/context.h"
#include "docs/doc_blocks.h"
#include "preproc/pragma.h"

namespace tvx::docs {
namespace {

namespace fs = std::filesystem;

const std::string kSource = TEVIX_SOURCE_DIR;

// The statement words: the keywords of the registered statements, and the
// block words of the compile driver.
std::set<std::string> StatementKeywords() {
  Pragma pragma;
  std::unique_ptr<CompilerContext> ctx = NewCompilerContext(pragma);
  Compiler compiler(*ctx);
  EXPECT_TRUE(RegisterCommands(compiler).ok());
  std::set<std::string> words = {"ASM", "ENDASM", "SCRIPT", "ENDSCRIPT"};
  for (const Statement& s : compiler.Registry().Statements()) {
    for (const char* k : s.spec.keywords) words.insert(k);
  }
  return words;
}

// All matches of group 1 of re in the files under dir with these endings,
// test files left out.
std::set<std::string> Grep(const std::string& dir, const std::regex& re, const std::vector<std::string>& endings) {
  std::set<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string path = e.path().string();
    bool wanted = std::any_of(endings.begin(), endings.end(), [&](const std::string& end) {
      return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
    });
    if (!e.is_regular_file() || !wanted || path.find("_test.") != std::string::npos) continue;
    std::string text = ReadTextFile(path);
    for (std::sregex_iterator m(text.begin(), text.end(), re), end; m != end; ++m) found.insert((*m)[1]);
  }
  return found;
}

std::set<std::string> Directives() {
  return Grep(kSource + "/src/preproc", std::regex(R"re(name == "(#[A-Z]+)")re"), {"preproc.cpp"});
}

std::set<std::string> Pragmas() {
  return Grep(kSource + "/src", std::regex(R"re("(_P_[A-Z0-9_]+)")re"), {".cpp", ".h"});
}

std::set<std::string> LibraryRoutines() {
  return Grep(kSource + "/lib", std::regex(R"(\nFUNC\s+(lib_\w+))"), {".tvx"});
}

// The words a page names: in backticks in its ##/### headings, and, when
// withTables, in backticks in the first column of its table rows. A
// backticked text names each of its words ("`IF a = 1`" names IF).
std::set<std::string> Named(const std::string& markdown, bool withTables) {
  std::vector<std::string> lines;
  for (const std::string& h : HeadingLines(markdown)) {
    if (h.rfind("##", 0) == 0) lines.push_back(h);
  }
  if (withTables) {
    for (const std::string& row : TableRows(markdown)) {
      size_t second = row.find('|', 1);
      lines.push_back(row.substr(0, second));
    }
  }
  std::set<std::string> named;
  std::regex word(R"(#?[A-Za-z_][A-Za-z0-9_]*)");
  for (const std::string& line : lines) {
    for (const std::string& quoted : BacktickedWords(line)) {
      for (std::sregex_iterator m(quoted.begin(), quoted.end(), word), end; m != end; ++m) {
        named.insert(m->str());
      }
    }
  }
  return named;
}

std::string Missing(const std::set<std::string>& wanted, const std::set<std::string>& named) {
  std::string missing;
  for (const std::string& w : wanted) {
    if (!named.count(w)) missing += "  " + w + "\n";
  }
  return missing;
}

struct Coverage {
  std::string page;
  std::string what;
  std::set<std::string> (*wanted)();
  bool withTables;
};

TEST(DocCoverage, EveryStatementDirectivePragmaAndRoutineHasAnEntry) {
  const Coverage kChecks[] = {
      {"docs/language.md", "statement keyword", StatementKeywords, false},
      {"docs/language.md", "preprocessor directive", Directives, false},
      {"docs/language.md", "pragma", Pragmas, true},
      {"docs/library.md", "library routine", LibraryRoutines, false},
  };
  std::string skipped;
  for (const Coverage& c : kChecks) {
    std::set<std::string> wanted = c.wanted();
    ASSERT_FALSE(wanted.empty()) << "found no " << c.what << " to look for";
    std::string path = kSource + "/" + c.page;
    if (!fs::exists(path)) {
      skipped += c.page + " (" + c.what + "s) ";
      continue;
    }
    std::string missing = Missing(wanted, Named(ReadTextFile(path), c.withTables));
    if (!missing.empty()) ADD_FAILURE() << c.page << " has no entry for these " << c.what << "s:\n" << missing;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not written yet: " << skipped;
}

// The page reading behind the check: headings and first table columns name
// their backticked words; prose and fenced blocks do not.
TEST(DocCoverage, NamesComeFromHeadingsAndFirstTableColumns) {
  std::string page =
      "# `TOP`\n## `IF`, `ELSE`\n### `#DEFINE NAME`\ntext `PROSE`\n"
      "| `_P_A` | `_P_B` |\n```\n## `FENCED`\n```\n";
  std::set<std::string> with = Named(page, true), without = Named(page, false);
  EXPECT_EQ(with, (std::set<std::string>{"IF", "ELSE", "#DEFINE", "NAME", "_P_A"}));
  EXPECT_EQ(without, (std::set<std::string>{"IF", "ELSE", "#DEFINE", "NAME"}));
}

}  // namespace
}  // namespace tvx::docs
