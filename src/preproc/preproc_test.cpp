#include "preproc/preproc.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "preproc/hybridfilereader.h"
#include "preproc/testutil.h"

namespace tvx {
namespace {

using testutil::ScopedEnv;
using testutil::TempDir;
using Strings = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// One pass over files written to a fresh directory; main.tvx is the input.
struct Pass {
  TempDir tmp;
  PreprocOutcome outcome;
  std::string printed;

  explicit Pass(const Files& files, const std::string& mainFile = "main.tvx") {
    for (const auto& [name, content] : files) tmp.Write(name, content);
    HybridFileReader reader("");
    StringOut out;
    outcome = RunPreProcess(tmp.Path(mainFile), &reader, out);
    printed = out.Str();
  }
  const std::vector<Line>& Lines() const { return outcome.result.lines; }
  std::string error() const { return outcome.status.ok() ? "" : outcome.status.error().message; }
  std::string Path(const std::string& rel) const { return tmp.Path(rel); }
};

char KindLetter(LineKind k) {
  switch (k) {
    case KindSource: return 'S';
    case KindAsm: return 'A';
    case KindScript: return 'P';
    case KindScriptLibrary: return 'L';
    case KindScriptMacro: return 'M';
  }
  return '?';
}

// "S:text" per produced line.
Strings Summary(const std::vector<Line>& lines) {
  Strings out;
  for (const auto& l : lines) out.push_back(std::string(1, KindLetter(l.kind)) + ":" + l.text);
  return out;
}

struct SourceCase {
  const char* name;
  std::string source;
  Strings want;
  std::string printed = "";
};

void RunSourceCases(const std::vector<SourceCase>& cases) {
  for (const auto& c : cases) {
    Pass p(Files{{"main.tvx", c.source}});
    EXPECT_EQ(p.error(), "") << c.name;
    EXPECT_EQ(Summary(p.Lines()), c.want) << c.name;
    EXPECT_EQ(p.printed, c.printed) << c.name;
  }
}

TEST(PreProcessTest, SourceLinesAndDirectives) {
  RunSourceCases({
      {"comment cut anywhere, right trim only", "  LET a = 1  // set\n// only\nPRINT \"a//b\"\t", {"S:  LET a = 1", "S:", "S:PRINT \"a"}},
      {"final line feed gives an empty line", "x\n", {"S:x", "S:"}},
      {"define forms", "#DEFINE A = 1   2\n#DEFINE B =5\n#DEFINE C\nA B C.", {"S:1 2 =5 ."}},
      {"define value substituted at definition", "#DEFINE X Y\n#DEFINE Y Z\n#DEFINE W X\nX Y W", {"S:Y Z Y"}},
      {"redefine replaces", "#DEFINE X 1\n#DEFINE X 2\nX", {"S:2"}},
      // One pass, values never scanned again: a define that names itself,
      // directly or in a cycle, expands once and cannot loop.
      {"self and cyclic defines expand once", "#DEFINE A A A\n#DEFINE B C\n#DEFINE C B\nA B C", {"S:A A C C"}},
      {"dollar escapes in values", "#DEFINE H $$c000\n#DEFINE B $41\nH B", {"S:$c000 A"}},
      {"undef", "#DEFINE X 1\n#UNDEF X\n#UNDEF\n#UNDEF NOPE\nX", {"S:X"}},
      {"directive names ignore case, indented", "  #define X 1\n\t#Undef Y\nX", {"S:1"}},
      {"unknown directives and bare # dropped", "#NOSUCH 1\n#\n# DEFINE X 1\nX", {"S:X"}},
      {"print substitutes and trims", "#DEFINE WHO world\n#PRINT   hello   WHO  \n#print\n", {"S:"}, "hello   world\n\n"},
      {"define names are not substituted", "#DEFINE A B\n#DEFINE A C\n#IFDEF A\nyes\n#IFEND\nA", {"S:yes", "S:C"}},
      {"substitution before the comment cut", "#DEFINE SL /\nx SL/ y", {"S:x"}},
      {"a comment ends a directive",
       "#DEFINE X = 5 // five\n#IFDEF X // set\nX.\n#IFEND // X\n#UNDEF // X\n#PRINT X // shown\n#DEFINE Y //\nY.",
       {"S:5.", "S:."}, "5\n"},
  });
}

TEST(PreProcessTest, ConditionalNesting) {
  RunSourceCases({
      {"ifdef and ifndef", "#DEFINE D\n#IFDEF D\na\n#IFEND\n#IFNDEF D\nb\n#IFEND\n#ifdef d\nc\n#ifend", {"S:a"}},
      {"nested inside false region", "#IFDEF NO\n#IFNDEF NO\nx\n#IFEND\ny\n#IFEND\nz", {"S:z"}},
      {"nested inside true region", "#IFNDEF NO\n#IFDEF NO\nx\n#IFEND\ny\n#IFEND\nz", {"S:y", "S:z"}},
      {"directives off in false region", "#IFDEF NO\n#DEFINE X 1\n#PRINT hi\n#HALT\n#INCLUDE missing.tvx\n#IFEND\nX", {"S:X"}},
      {"stray ifend ignored", "#IFEND\na", {"S:a"}},
  });
}

TEST(PreProcessTest, Errors) {
  struct Case {
    const char* name;
    std::string source;
    std::string want;  // "@" stands for the main file's path, "%" for its directory
  } cases[] = {
      {"ifdef without name", "ok\n#IFDEF", "#IFDEF requires exactly one argument at @:2"},
      {"ifndef with two names", "#ifndef A B", "#IFNDEF requires exactly one argument at @:1"},
      {"argument count checked in false region", "#IFDEF NO\n#IFDEF A B\n#IFEND", "#IFDEF requires exactly one argument at @:2"},
      {"include without path", "ok\n#INCLUDE", "#INCLUDE without path at @:2"},
      {"include not found", "ok\n\n#INCLUDE \"gone.tvx\"", "include failed at @:3: include not found: %/gone.tvx"},
      {"embedded include not found", "#INCLUDE <gone.tvx>", "include failed at @:1: embedded library include not found: <gone.tvx>"},
      {"unbalanced", "ok\n#IFDEF A\n#IFNDEF B\n#IFEND\n#IFDEF C\n", "unbalanced conditionals: 2 unclosed #IFDEF/#IFNDEF directives"},
  };
  for (const auto& c : cases) {
    Pass p(Files{{"main.tvx", c.source}});
    std::string want = c.want;
    for (size_t at; (at = want.find('@')) != std::string::npos;) want.replace(at, 1, p.Path("main.tvx"));
    for (size_t at; (at = want.find('%')) != std::string::npos;) want.replace(at, 1, p.tmp.Path());
    EXPECT_EQ(p.error(), want) << c.name;
    EXPECT_FALSE(p.outcome.status.error().Is(ErrorKind::Halt)) << c.name;
    EXPECT_TRUE(p.Lines().empty()) << c.name;
  }
}

TEST(PreProcessTest, MissingMainFileErrorIsTheReaders) {
  HybridFileReader reader("");
  StringOut out;
  auto r = PreProcess("no_such_prog.tvx", &reader, out);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "include not found: no_such_prog.tvx");
}

TEST(PreProcessTest, HaltKeepsLinesSoFar) {
  Pass p(Files{{"main.tvx", "a\n#PRINT before\n#halt\nb\n"}});
  ASSERT_FALSE(p.outcome.status.ok());
  EXPECT_TRUE(p.outcome.status.error().Is(ErrorKind::Halt));
  EXPECT_EQ(p.error(), "preprocessor HALT");
  EXPECT_EQ(Summary(p.Lines()), Strings{"S:a"});
  EXPECT_EQ(p.printed, "before\n");

  HybridFileReader reader("");
  StringOut out;
  auto r = PreProcess(p.Path("main.tvx"), &reader, out);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().Is(ErrorKind::Halt));
}

TEST(PreProcessTest, BlockMarking) {
  RunSourceCases({
      {"asm block", "x\nASM\n\tlda #1 // c\n#DEFINE Q 1\nENDASM\nQ", {"S:x", "A:\tlda #1 // c", "A:#DEFINE Q 1", "S:Q"}},
      {"asm rest of line ignored", "ASM ; start\nnop\n  ENDASM trailing", {"A:nop"}},
      {"lower-case asm is source", "asm\nendasm", {"S:asm", "S:endasm"}},
      {"script kinds", "SCRIPT\np1\nENDSCRIPT\nSCRIPT LIBRARY\nl1\nENDSCRIPT\nSCRIPT MACRO m(a)\nm1\nENDSCRIPT\nSCRIPT other\np2\nENDSCRIPT",
       {"P:p1", "L:l1", "M:SCRIPT MACRO m(a)", "M:m1", "P:p2"}},
      {"block keywords are text inside blocks", "SCRIPT\nASM\n#IFDEF X\nENDASM\nENDSCRIPT\nASM\nSCRIPT\nENDASM",
       {"P:ASM", "P:#IFDEF X", "P:ENDASM", "A:SCRIPT"}},
      {"block in false region is dropped", "#IFDEF NO\nASM\nlda\nENDASM\n#IFEND\nok", {"S:ok"}},
      {"unknown script word keeps plain script", "SCRIPT MACROS\nx\nENDSCRIPT", {"P:x"}},
  });
}

TEST(PreProcessTest, BlockIdsSeparateAdjacentBlocksAndMarkClosing) {
  // Two ASM blocks back to back, an empty one, two macros, a source line,
  // and an ASM block closed by the last line of a file without a line feed.
  Pass p(Files{{"main.tvx",
           "ASM\na1\na2\nENDASM\nASM\nb1\nENDASM\nASM\nENDASM\nSCRIPT MACRO m1()\nx\nENDSCRIPT\nSCRIPT MACRO m2()\nENDSCRIPT\n"
           "src\nASM\nc1\nENDASM"}});
  ASSERT_EQ(p.error(), "");
  struct Want {
    std::string text;
    int blockId;
    bool closed;
  };
  std::vector<Want> want = {{"a1", 1, false}, {"a2", 1, true},  {"b1", 2, true},
                            {"SCRIPT MACRO m1()", 4, false},       {"x", 4, true},
                            {"SCRIPT MACRO m2()", 5, true},        {"src", 0, false},
                            {"c1", 6, true}};
  ASSERT_EQ(p.Lines().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(p.Lines()[i].text, want[i].text) << i;
    EXPECT_EQ(p.Lines()[i].blockId, want[i].blockId) << i;
    EXPECT_EQ(p.Lines()[i].blockClosed, want[i].closed) << i;
  }

  Pass open(Files{{"main.tvx", "ASM\nlda\n"}});
  ASSERT_EQ(open.error(), "");
  ASSERT_EQ(Summary(open.Lines()), (Strings{"A:lda", "A:"}));
  EXPECT_FALSE(open.Lines().back().blockClosed);
}

TEST(PreProcessTest, BlockOpenedInIncludedFileContinuesInIncluder) {
  Pass p(Files{{"main.tvx", "#INCLUDE inc.tvx\nlda\nENDASM\nafter"}, {"inc.tvx", "ASM\nnop"}});
  ASSERT_EQ(p.error(), "");
  EXPECT_EQ(Summary(p.Lines()), (Strings{"A:nop", "A:lda", "S:after"}));
  EXPECT_EQ(p.Lines()[0].blockId, p.Lines()[1].blockId);
  EXPECT_EQ(p.Lines()[0].filename, p.Path("inc.tvx"));
  EXPECT_EQ(p.Lines()[1].filename, p.Path("main.tvx"));
  EXPECT_TRUE(p.Lines()[1].blockClosed);
}

TEST(PreProcessTest, CarriageReturnsStay) {
  Pass p(Files{{"main.tvx", "#DEFINE V 7\r\nLET a = V\r\nLET b = 1 // c\r\n#IFDEF V\r\nASM\r\nnop\r\nENDASM\r\n#IFEND\r\n"}});
  ASSERT_EQ(p.error(), "");
  EXPECT_EQ(Summary(p.Lines()), (Strings{"S:LET a = 7\r", "S:LET b = 1", "A:nop\r", "S:"}));
  EXPECT_EQ(p.Lines()[0].rawText, "LET a = V\r");
  EXPECT_EQ(p.Lines()[1].rawText, "LET b = 1 // c\r");
  EXPECT_EQ(p.Lines()[1].lineNo, 3);
}

TEST(PreProcessTest, PragmaSetsFollowReadingOrder) {
  Pass p(Files{{"main.tvx",
           "a\n#DEFINE ON 1\n#PRAGMA _p_use_long_jump ON\nb\n#INCLUDE inc.tvx\nc\n#IFDEF NO\n#PRAGMA _P_X 1\n#IFEND\n"
           "#PRAGMA _P_USE_LONG_JUMP\nd\n#PRAGMA _P_Y = 1\ne"},
          {"inc.tvx", "#PRAGMA _P_USE_CBM_STRINGS 0 // off\ni"}});
  ASSERT_EQ(p.error(), "");
  const Pragma& pr = p.outcome.result.pragma;
  ASSERT_EQ(Summary(p.Lines()), (Strings{"S:a", "S:b", "S:i", "S:c", "S:d", "S:e"}));
  std::vector<int> idx;
  for (const auto& l : p.Lines()) idx.push_back(l.pragmaSetIndex);
  EXPECT_EQ(idx, (std::vector<int>{0, 1, 2, 2, 3, 4}));
  EXPECT_EQ(pr.Size(), 5u);
  EXPECT_FALSE(pr.IsOn(p.Lines()[0], "_P_USE_LONG_JUMP"));
  EXPECT_TRUE(pr.IsOn(p.Lines()[1], "_P_USE_LONG_JUMP"));
  EXPECT_TRUE(pr.IsOn(p.Lines()[3], "_P_USE_LONG_JUMP"));  // survives the end of the include
  EXPECT_FALSE(pr.IsOn(p.Lines()[3], "_P_USE_CBM_STRINGS"));
  EXPECT_FALSE(pr.IsOn(p.Lines()[4], "_P_USE_LONG_JUMP"));
  EXPECT_EQ(pr.Value(4, "_P_Y"), "= 1");
  EXPECT_EQ(pr.Value(4, "_P_X"), "");
}

TEST(PreProcessTest, IncludesQuotedBareAndEmbedded) {
  Pass p(Files{{"main.tvx", "#INCLUDE \"sub/a.tvx\"\n#INCLUDE 'sub/a.tvx'\n#INCLUDE <c64defs.tvx>\nend"},
          {"sub/a.tvx", "#INCLUDE b.tvx\nfrom a"},
          {"sub/b.tvx", "from b"}});
  ASSERT_EQ(p.error(), "");
  Strings got;
  for (const auto& l : p.Lines()) {
    if (l.text.empty() || l.filename.rfind("<embedded>", 0) == 0) continue;
    got.push_back(l.text + "@" + std::string(l.filename.substr(p.Path("").size())) + ":" + std::to_string(l.lineNo));
  }
  // A file included twice is processed twice.
  EXPECT_EQ(got, (Strings{"from b@sub/b.tvx:1", "from a@sub/a.tvx:2", "from b@sub/b.tvx:1", "from a@sub/a.tvx:2",
                          "end@main.tvx:4"}));
  bool sawEmbedded = false;
  for (const auto& l : p.Lines()) sawEmbedded |= l.filename == "<embedded>/c64defs.tvx";
  EXPECT_TRUE(sawEmbedded);
}

TEST(PreProcessTest, IncludeDepthIsLimited) {
  Pass selfInclude(Files{{"main.tvx", "x\n#INCLUDE main.tvx\n"}});
  EXPECT_EQ(selfInclude.error(), "include nesting too deep (limit 64) at " + selfInclude.Path("main.tvx") + ":2");

  // A chain of exactly kMaxIncludeDepth open files is fine.
  std::map<std::string, std::string> chain;
  for (int i = 1; i < kMaxIncludeDepth; ++i) chain[std::to_string(i) + ".tvx"] = "#INCLUDE " + std::to_string(i + 1) + ".tvx";
  chain[std::to_string(kMaxIncludeDepth) + ".tvx"] = "deep";
  chain["main.tvx"] = "#INCLUDE 1.tvx";
  Pass tooDeep(chain);
  EXPECT_EQ(tooDeep.error(), "include nesting too deep (limit 64) at " + tooDeep.Path("63.tvx") + ":1");
  Pass fits(chain, "1.tvx");
  EXPECT_EQ(fits.error(), "");
  EXPECT_EQ(Summary(fits.Lines()), Strings{"S:deep"});

  // Guards end self and mutual includes.
  Pass guarded(Files{{"main.tvx", "#IFNDEF G_A\n#DEFINE G_A 1\n#INCLUDE b.tvx\n#INCLUDE main.tvx\na\n#IFEND"},
                {"b.tvx", "#IFNDEF G_B\n#DEFINE G_B 1\n#INCLUDE main.tvx\nb\n#IFEND"}});
  EXPECT_EQ(guarded.error(), "");
  EXPECT_EQ(Summary(guarded.Lines()), (Strings{"S:b", "S:a"}));
}

TEST(PreProcessTest, DefaultReaderAnnouncesLibrarySource) {
  TempDir tmp;
  tmp.Write("main.tvx", "#INCLUDE <c64kernal.tvx>\n");
  ScopedEnv env("TVXLIBPATH", std::nullopt);
  StringOut out;
  auto r = PreProcess(tmp.Path("main.tvx"), nullptr, out);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(out.Str(), "Using embedded standard library\n");
  EXPECT_EQ(r->lines.front().filename, "<embedded>/c64kernal.tvx");
}

// The three hardware libraries: guards, defines and the declared constants.
TEST(StandardLibraryTest, StartDefsAndKernalFiles) {
  Pass p(Files{{"main.tvx",
           "#INCLUDE <c64start.tvx>\n#INCLUDE <c64defs.tvx>\n#INCLUDE <c64kernal.tvx>\n"
           "#INCLUDE <c64start.tvx>\n#INCLUDE <c64defs.tvx>\n#INCLUDE <c64kernal.tvx>\n"
           "#IFDEF MACHINE_C64\n#IFDEF __C64_BASIC_START\n#IFDEF __C64DEFS\n#IFDEF __C64KERNAL\nall guards\n"
           "#IFEND\n#IFEND\n#IFEND\n#IFEND\nMACHINE_C64\n"}});
  ASSERT_EQ(p.error(), "");

  Strings statements;
  std::vector<int> basicBytes;
  Strings asmDirectives;
  for (const auto& l : p.Lines()) {
    std::istringstream words(l.text);
    std::string w;
    words >> w;
    if (l.kind == KindAsm) {
      if (w == "!8") {
        std::string rest;
        std::getline(words, rest);
        rest = rest.substr(0, rest.find(';'));
        std::istringstream bytes(rest);
        for (std::string b; std::getline(bytes, b, ',');) basicBytes.push_back(std::stoi(b.substr(b.find('$') + 1), nullptr, 16));
      } else {
        asmDirectives.push_back(l.text.substr(l.text.find_first_not_of(" \t")));
      }
    } else if (!w.empty()) {
      statements.push_back(l.text);
    }
  }
  EXPECT_EQ(asmDirectives, (Strings{"!sl \"main.sym\"", "!cpu 6502"}));
  // 0 SYS 2064: link $080C, line 0, SYS token, blank, "2064", end of line, end of program.
  EXPECT_EQ(basicBytes, (std::vector<int>{0x0c, 0x08, 0x00, 0x00, 0x9e, 0x20, 0x32, 0x30, 0x36, 0x34, 0x00, 0x00, 0x00}));

  std::map<std::string, std::string> consts;
  Strings other;
  for (const auto& s : statements) {
    std::istringstream in(s);
    std::string kind, constWord, name, eq, value, extra;
    in >> kind >> constWord >> name >> eq >> value;
    if (constWord == "CONST" && eq == "=" && !(in >> extra)) {
      EXPECT_TRUE(consts.emplace(name, kind + " " + value).second) << "declared twice: " << name;
    } else {
      other.push_back(s);
    }
  }
  EXPECT_EQ(other, (Strings{"ORIGIN $0801", "ORIGIN $0810", "all guards", "1"}));

  const std::map<std::string, std::string> wantWords = {
      {"vic2", "$D000"},   {"cia1", "$DC00"},    {"cia2", "$DD00"},   {"colorram", "$D800"},  {"sid", "$D400"},
      {"CINT", "$FF81"},   {"IOINIT", "$FF84"},  {"RAMTAS", "$FF87"}, {"RESTOR", "$FF8A"},    {"VECTOR", "$FF8D"},
      {"SETMSG", "$FF90"}, {"SECOND", "$FF93"},  {"TKSA", "$FF96"},   {"MEMTOP", "$FF99"},    {"MEMBOT", "$FF9C"},
      {"SCNKEY", "$FF9F"}, {"SETTMO", "$FFA2"},  {"ACPTR", "$FFA5"},  {"CIOUT", "$FFA8"},     {"UNTLK", "$FFAB"},
      {"UNLSN", "$FFAE"},  {"LISTEN", "$FFB1"},  {"TALK", "$FFB4"},   {"READST", "$FFB7"},    {"SETLFS", "$FFBA"},
      {"SETNAM", "$FFBD"}, {"OPEN", "$FFC0"},    {"CLOSE", "$FFC3"},  {"LOAD", "$FFD5"},      {"SAVE", "$FFD8"},
      {"SETTIM", "$FFDB"}, {"RDTIM", "$FFDE"},   {"CLRSCR", "$E544"}, {"KBDREAD", "$E5B4"},   {"NMIEXIT", "$FEBC"},
      {"UPDCRAMPTR", "$EA24"},
  };
  const Strings colours = {"color_black",  "color_white",     "color_red",       "color_cyan",
                           "color_purple", "color_green",     "color_blue",      "color_yellow",
                           "color_orange", "color_brown",     "color_pink",      "color_dark_grey",
                           "color_grey",   "color_light_green", "color_light_blue", "color_light_grey"};
  std::map<std::string, std::string> want;
  for (const auto& [n, v] : wantWords) want[n] = "WORD " + v;
  for (size_t i = 0; i < colours.size(); ++i) want[colours[i]] = "BYTE " + std::to_string(i);
  EXPECT_EQ(consts, want);
}

}  // namespace
}  // namespace tvx
