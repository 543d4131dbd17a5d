// The man pages under man/: clean for man's own checker, and listing the
// same flags as the programs' --help texts (tevix --help, tevix build --help
// and tevix compile --help together; tevix-run --help). The bash completion
// offers each of those flags too.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "docs/doc_blocks.h"

namespace tvx::docs {
namespace {

struct Output {
  int status = -1;
  std::string text;
};

Output Capture(const std::string& cmd) {
  Output out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.text.append(buf, n);
  out.status = pclose(pipe);
  return out;
}

// A flag's name without its dashes: one or two dashes mean the same flag.
std::string Name(const std::string& flag) { return flag.substr(flag.find_first_not_of('-')); }

// The flags of a --help text: on the lines that start (after blanks) with a
// dash, the dashed words before the description.
std::set<std::string> HelpFlags(const std::string& help) {
  std::set<std::string> flags;
  std::istringstream in(help);
  std::regex flag(R"((?:^|[ ,])(--?[A-Za-z][A-Za-z0-9-]*))");
  for (std::string line; std::getline(in, line);) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || start == 0 || line[start] != '-') continue;
    std::string head = line.substr(start);
    head = head.substr(0, head.find("  "));
    for (std::sregex_iterator m(head.begin(), head.end(), flag), end; m != end; ++m) flags.insert(Name((*m)[1]));
  }
  return flags;
}

// The flags of a man page: the dashed words of the tag lines of its .TP
// items.
std::set<std::string> ManFlags(const std::string& roff) {
  std::set<std::string> flags;
  std::istringstream in(roff);
  std::regex flag(R"((?:^|[ "])(--?[A-Za-z][A-Za-z0-9-]*))");
  bool tag = false;
  for (std::string line; std::getline(in, line);) {
    if (tag) {
      for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
      for (std::sregex_iterator m(line.begin(), line.end(), flag), end; m != end; ++m) flags.insert(Name((*m)[1]));
    }
    tag = line == ".TP";
  }
  return flags;
}

std::string Listed(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& f : s) out += " " + f;
  return out;
}

TEST(ManPages, ListTheFlagsTheProgramsHelpListsAsDoesTheCompletion) {
  struct Program {
    std::string page;
    std::vector<std::string> helps;
  };
  const std::string tevix = "'" TEVIX_BINARY "'", run = "'" TEVIX_RUN_BINARY "'";
  const Program kPrograms[] = {
      {"man/tevix.1", {tevix + " --help", tevix + " build --help", tevix + " compile --help"}},
      {"man/tevix-run.1", {run + " --help"}},
  };
  // The flags in the completion's word lists (compgen -W "...").
  std::string script = ReadTextFile(TEVIX_SOURCE_DIR "/editors/bash/tevix.bash");
  std::set<std::string> completion;
  std::regex list(R"re(-W "([^"]*)")re"), flag(R"(--?([A-Za-z][A-Za-z0-9-]*))");
  for (std::sregex_iterator m(script.begin(), script.end(), list), end; m != end; ++m) {
    std::string words = (*m)[1];
    for (std::sregex_iterator f(words.begin(), words.end(), flag); f != end; ++f) completion.insert((*f)[1]);
  }
  for (const Program& p : kPrograms) {
    std::set<std::string> help;
    for (const std::string& cmd : p.helps) {
      Output o = Capture(cmd + " 2>&1");
      ASSERT_EQ(o.status, 0) << cmd << ":\n" << o.text;
      std::set<std::string> f = HelpFlags(o.text);
      ASSERT_FALSE(f.empty()) << cmd << " lists no flags:\n" << o.text;
      help.insert(f.begin(), f.end());
    }
    std::set<std::string> man = ManFlags(ReadTextFile(TEVIX_SOURCE_DIR "/" + p.page));
    EXPECT_EQ(man, help) << p.page << " lists:" << Listed(man) << "\n--help lists:" << Listed(help);
    std::set<std::string> missing;
    for (const std::string& f : help) {
      if (!completion.count(f) && f != "h") missing.insert(f);  // -h is offered as --help
    }
    EXPECT_TRUE(missing.empty()) << "editors/bash/tevix.bash does not offer these flags:" << Listed(missing);
  }
}

TEST(ManPages, AreCleanForMan) {
  if (Capture("command -v man >/dev/null 2>&1").status != 0) GTEST_SKIP() << "man is not installed";
  for (const char* page : {"man/tevix.1", "man/tevix-run.1"}) {
    // Warnings go to standard error; the formatted page is dropped.
    Output o = Capture(std::string("LC_ALL=C MANWIDTH=80 man --warnings -l '" TEVIX_SOURCE_DIR "/") + page +
                       "' 2>&1 >/dev/null");
    EXPECT_EQ(o.status, 0) << page;
    EXPECT_EQ(o.text, "") << page;
  }
}

// The flag readers themselves, on the forms the pages and help texts use.
TEST(ManPages, FlagReadersTakeTheDashedWordsOfOptionLines) {
  EXPECT_EQ(HelpFlags("Usage:\n  tevix build -i x\n  -i FILE       Input (see -o)\n  -V, --version Show\n"
                      "  -auto-long-jump\n    \twhen -x\n"),
            (std::set<std::string>{"i", "V", "version", "auto-long-jump"}));
  EXPECT_EQ(ManFlags(".TP\n.BI \\-i \" file\"\nsee \\-o\n.TP\n.BR \\-V \", \" \\-\\-version\n.TP\n.B 0\n"),
            (std::set<std::string>{"i", "V", "version"}));
}

}  // namespace
}  // namespace tvx::docs
