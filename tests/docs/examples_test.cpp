// Every example program in docs/*.md and README.md, built with the tevix
// binary and the real ACME and, where the page shows its output, run in
// tevix-run. One test per block, named after its page and line
// (tutorial_md_L42 for the block whose opening fence is line 42 of
// docs/tutorial.md); a failure names the page and the line.
//
// What a fenced block's info string asks for:
//   tvx            a complete program: written as prog.tvx into a fresh
//                  temporary folder and built there with
//                  `tevix build -i prog.tvx -o prog.prg` (exit code 0).
//   tvx fragment   a piece of a program: built as
//                  "#INCLUDE <c64start.tvx>\n" FRAGMENT "\nSUBEND\n".
//   tvx error      must fail to build (non-zero exit code);
//   tvx warning    must build and print messages. Both are followed by a
//                  ```messages block whose lines appear, in that order,
//                  among the lines tevix printed (standard error first, then
//                  standard output), each compared exactly, with the
//                  temporary folder's path and the '/' after it removed.
// The blocks that may follow a tvx block (only blank lines between):
//   ```input       given as `tevix-run --input TEXT` (final line feed
//                  included; a line feed reads as RETURN);
//   ```output      the program is run with tevix-run (after the optional
//                  input block); its standard output must equal the block,
//                  final line feed included, and it must exit with 0;
//   ```asm         its lines (leading and trailing blanks removed) appear as
//                  consecutive lines of `tevix compile -i prog.tvx`.
// An extension for programs that read an MMC64 card:
//   ```file NAME   (anywhere before it on the same page) the contents of a
//                  file NAME (8.3, upper case);
//   tvx card=A,B   the files A and B, defined by file blocks, are put
//                  with mcopy on a 4 MiB FAT16 card image made by mkfs.fat,
//                  and the program is run with `tevix-run --mmc64 card.img`.
// Words on the info string may be combined ("tvx fragment error").
// Every other info string (asm alone, text, sh, console) is not run.
//
// TEVIX_DOCS_FLAGS, when set, is added to every tevix command line, to run
// all examples once more with another compiler flag (ctest runs them with
// -O as the tests ending in ".O"). Under such flags the ```asm blocks are
// not compared, since they show the code the default flags make; the
// builds, the messages and the outputs must still be exactly as the page
// says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "docs/doc_blocks.h"
#include "fat16/card_tools.h"

namespace tvx::docs {
namespace {

namespace fs = std::filesystem;

struct Example {
  std::string page;  // "docs/tutorial.md"
  int line = 0;
  std::string source;
  bool fragment = false, error = false, warning = false;
  std::vector<std::string> cardFiles;        // names on the card
  std::map<std::string, std::string> files;   // file blocks of the page so far
  bool hasInput = false, hasOutput = false, hasAsm = false, hasMessages = false;
  std::string input, output, asmLines, messages;
};

// gtest prints a parameter with this: the page and line, not its bytes.
void PrintTo(const Example& e, std::ostream* os) { *os << e.page << ":" << e.line; }

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// True when only blank lines lie between the end of fence a and the start of
// fence b of the page.
bool Adjacent(const std::vector<std::string>& pageLines, const Fence& a, const Fence& b) {
  int aEnd = a.line + static_cast<int>(SplitLines(a.text).size()) + 1;  // closing fence line
  for (int l = aEnd + 1; l < b.line; ++l) {
    if (!Trim(pageLines[static_cast<size_t>(l - 1)]).empty()) return false;
  }
  return true;
}

std::vector<Example> PageExamples(const std::string& page, const std::string& markdown) {
  std::vector<Example> out;
  std::vector<Fence> fences = ReadFences(markdown);
  std::vector<std::string> pageLines = SplitLines(markdown);
  std::map<std::string, std::string> files;
  for (size_t k = 0; k < fences.size(); ++k) {
    std::vector<std::string> words = Words(fences[k].info);
    if (words.size() == 2 && words[0] == "file") files[words[1]] = fences[k].text;
    if (words.empty() || words[0] != "tvx") continue;
    Example e;
    e.page = page;
    e.line = fences[k].line;
    e.source = fences[k].text;
    e.files = files;
    for (size_t w = 1; w < words.size(); ++w) {
      if (words[w] == "fragment") e.fragment = true;
      else if (words[w] == "error") e.error = true;
      else if (words[w] == "warning") e.warning = true;
      else if (words[w].rfind("card=", 0) == 0) {
        std::istringstream names(words[w].substr(5));
        for (std::string n; std::getline(names, n, ',');) e.cardFiles.push_back(n);
      } else {
        e.source = "unknown word \"" + words[w] + "\" on the fence";  // reported by the test
        e.error = e.warning = true;
      }
    }
    // The blocks that belong to it.
    size_t next = k + 1;
    auto take = [&](const char* info, bool* has, std::string* text) {
      if (next < fences.size() && fences[next].info == info && Adjacent(pageLines, fences[next - 1], fences[next])) {
        *has = true;
        *text = fences[next].text;
        ++next;
      }
    };
    take("messages", &e.hasMessages, &e.messages);
    take("input", &e.hasInput, &e.input);
    take("output", &e.hasOutput, &e.output);
    take("asm", &e.hasAsm, &e.asmLines);
    out.push_back(e);
  }
  return out;
}

std::vector<Example> AllExamples() {
  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(TEVIX_SOURCE_DIR "/docs")) {
    if (entry.path().extension() == ".md") pages.push_back("docs/" + entry.path().filename().string());
  }
  std::sort(pages.begin(), pages.end());
  pages.push_back("README.md");
  std::vector<Example> all;
  for (const std::string& page : pages) {
    std::vector<Example> e = PageExamples(page, ReadTextFile(TEVIX_SOURCE_DIR "/" + page));
    all.insert(all.end(), e.begin(), e.end());
  }
  return all;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Ran {
  int code = -1;
  std::string out, err;
};

// Runs a shell command line in dir; standard output and error are kept.
Ran RunIn(const fs::path& dir, const std::string& command) {
  std::string cmd = "cd " + Quote(dir.string()) + " && " + command + " >stdout.txt 2>stderr.txt";
  int status = std::system(cmd.c_str());
  Ran r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadTextFile((dir / "stdout.txt").string());
  r.err = ReadTextFile((dir / "stderr.txt").string());
  return r;
}

std::string ExtraFlags() {
  const char* extra = std::getenv("TEVIX_DOCS_FLAGS");
  return extra ? extra : "";
}

std::string Tevix(const std::string& args) {
  std::string cmd = Quote(TEVIX_BINARY) + " " + args;
  if (!ExtraFlags().empty()) cmd += " " + ExtraFlags();
  return cmd;
}

std::string Without(std::string text, const std::string& what) {
  for (size_t at; !what.empty() && (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
  return text;
}

class DocExample : public testing::TestWithParam<Example> {};

TEST_P(DocExample, BuildsAndDoesWhatThePageSays) {
  const Example& e = GetParam();
  std::string where = e.page + ":" + std::to_string(e.line);
  fat16test::TempDir tmp;
  fs::path dir = fs::path(tmp.Path("x")).parent_path();
  std::string source = e.fragment ? "#INCLUDE <c64start.tvx>\n" + e.source + "\nSUBEND\n" : e.source;
  std::ofstream(dir / "prog.tvx", std::ios::binary) << source;

  Ran built = RunIn(dir, Tevix("build -i prog.tvx -o prog.prg"));
  std::string printed = Without(Without(built.err + built.out, dir.string() + "/"), dir.string());
  if (e.error) {
    ASSERT_NE(built.code, 0) << where << ": the program builds, but the page says it fails:\n" << printed;
  } else {
    ASSERT_EQ(built.code, 0) << where << ": the program does not build:\n" << printed;
  }
  if (e.error || e.warning) {
    ASSERT_TRUE(e.hasMessages) << where << ": an error or warning example needs a messages block after it";
    std::vector<std::string> got = SplitLines(printed);
    size_t at = 0;
    for (const std::string& want : SplitLines(e.messages)) {
      while (at < got.size() && got[at] != want) ++at;
      ASSERT_LT(at, got.size()) << where << ": the message\n  " << want
                                << "\nis not printed (in this order); tevix printed:\n" << printed;
      ++at;
    }
  }
  if (e.hasAsm && ExtraFlags().empty()) {
    Ran compiled = RunIn(dir, Tevix("compile -i prog.tvx -o prog.asm"));
    ASSERT_EQ(compiled.code, 0) << where << ":\n" << compiled.err << compiled.out;
    std::vector<std::string> got = SplitLines(ReadTextFile((dir / "prog.asm").string()));
    std::vector<std::string> want = SplitLines(e.asmLines);
    for (auto& l : got) l = Trim(l);
    for (auto& l : want) l = Trim(l);
    bool found = !want.empty() && std::search(got.begin(), got.end(), want.begin(), want.end()) != got.end();
    EXPECT_TRUE(found) << where << ": the asm block's lines are not consecutive lines of the compiled program:\n"
                       << ReadTextFile((dir / "prog.asm").string());
  }
  if (!e.hasOutput) return;

  std::string run = Quote(TEVIX_RUN_BINARY);
  if (e.hasInput) run += " --input " + Quote(e.input);
  if (!e.cardFiles.empty()) {
    std::string image = (dir / "card.img").string();
    fat16test::Volume card = fat16test::MakeSuperfloppy(image, 4096, 1);
    for (const std::string& name : e.cardFiles) {
      auto f = e.files.find(name);
      ASSERT_NE(f, e.files.end()) << where << ": no ```file " << name << " block before it on the page";
      fat16test::Put(card, name, std::vector<uint8_t>(f->second.begin(), f->second.end()));
    }
    run += " --mmc64 card.img";
  }
  Ran ran = RunIn(dir, run + " prog.prg");
  EXPECT_EQ(ran.code, 0) << where << ": tevix-run stopped the program:\n" << ran.err;
  EXPECT_EQ(ran.out, e.output) << where << ": the program's output is not what the page shows";
}

std::string Name(const testing::TestParamInfo<Example>& info) {
  std::string name;
  for (char c : fs::path(info.param.page).filename().string()) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + "_L" + std::to_string(info.param.line);
}

INSTANTIATE_TEST_SUITE_P(Docs, DocExample, testing::ValuesIn(AllExamples()), Name);

// A fence typed wrong (a closing ``` at the end of a text line, a block
// never closed) would swallow the blocks after it and leave examples
// unchecked: every fence of every page closes on a line of its own, and no
// block holds a line that looks like a fence.
TEST(DocPages, EveryFencedBlockIsClosedOnALineOfItsOwn) {
  std::vector<std::string> pages = {"README.md"};
  for (const auto& entry : fs::directory_iterator(TEVIX_SOURCE_DIR "/docs")) {
    if (entry.path().extension() == ".md") pages.push_back("docs/" + entry.path().filename().string());
  }
  for (const std::string& page : pages) {
    for (const Fence& f : ReadFences(ReadTextFile(TEVIX_SOURCE_DIR "/" + page))) {
      EXPECT_TRUE(f.closed) << page << ":" << f.line << ": the block is never closed";
      for (const std::string& line : SplitLines(f.text)) {
        EXPECT_EQ(line.find("```"), std::string::npos) << page << ":" << f.line << ": a fence inside the block: " << line;
      }
    }
  }
}

// The reading of a page itself: blocks that belong to a program are found only
// when nothing but blank lines separates them.
TEST(DocPages, BlocksBelongToTheProgramJustBeforeThem) {
  std::string page =
      "```tvx\nA\n```\n\n```input\nK\n```\n```output\nOK\n```\n"
      "text\n```tvx fragment card=X.TXT\nB\n```\nprose\n```output\nno\n```\n"
      "```file X.TXT\nhi\n```\n```tvx error\nC\n```\n```messages\nm\n```\n```asm\n  lda #1\n```\n";
  std::vector<Example> e = PageExamples("p.md", page);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].line, 1);
  EXPECT_TRUE(e[0].hasInput && e[0].hasOutput);
  EXPECT_EQ(e[0].input, "K\n");
  EXPECT_EQ(e[0].output, "OK\n");
  EXPECT_TRUE(e[1].fragment);
  EXPECT_FALSE(e[1].hasOutput);
  EXPECT_EQ(e[1].cardFiles, std::vector<std::string>{"X.TXT"});
  EXPECT_TRUE(e[1].files.empty());  // the file block comes later
  EXPECT_TRUE(e[2].error && e[2].hasMessages && e[2].hasAsm);
  EXPECT_EQ(e[2].files.at("X.TXT"), "hi\n");
  EXPECT_EQ(e[2].line, 22);
}

}  // namespace
}  // namespace tvx::docs
