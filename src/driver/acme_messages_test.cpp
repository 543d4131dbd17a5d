// ACME's messages read back and shown at source lines; its report listing
// turned into a source map.
#include "driver/acme_messages.h"

#include <gtest/gtest.h>

#include "driver/acme_report.h"

namespace tvx {
namespace {

TEST(AcmeMessagesTest, Parse) {
  auto m = ParseAcmeMessages(
      "Error - File game.asm, line 23 (Zone <untitled>): Target out of range (200; 73 too far).\n"
      "Warning - File game.asm, line 5 (Macro m): ...called from here.\r\n"
      "Serious error - File my, line 7.asm, line 3 (Zone foo): !serious: boom (really): yes\n"
      "Error: Cannot open toplevel file \"x.asm\".\n"
      "Error - File broken.asm, line x (Zone a): not a message\n"
      "Warning - File a.asm, line 9 (Zone <untitled>): Assembling buggy JMP($xxff) instruction");
  ASSERT_EQ(m.size(), 4u);
  EXPECT_TRUE(m[0].isError);
  EXPECT_EQ(m[0].file, "game.asm");
  EXPECT_EQ(m[0].line, 23);
  EXPECT_EQ(m[0].text, "Target out of range (200; 73 too far).");
  EXPECT_TRUE(IsBranchOutOfRange(m[0]));
  EXPECT_FALSE(m[1].isError);
  EXPECT_EQ(m[1].line, 5);
  EXPECT_EQ(m[1].text, "...called from here.");
  EXPECT_TRUE(m[2].isError);
  EXPECT_EQ(m[2].file, "my, line 7.asm");
  EXPECT_EQ(m[2].line, 3);
  EXPECT_EQ(m[2].text, "!serious: boom (really): yes");
  EXPECT_FALSE(IsBranchOutOfRange(m[2]));
  EXPECT_EQ(m[3].file, "a.asm");
  EXPECT_EQ(m[3].text, "Assembling buggy JMP($xxff) instruction");
}

// A program of five source lines; output lines 1 to 6 come from no line,
// the IF, the CASE, an assembler line, a library line and the SWITCH.
CompiledProgram Fixture() {
  CompiledProgram p;
  auto add = [&](const char* file, int no, const char* text, LineKind kind) {
    Line l;
    l.filename = file;
    l.lineNo = no;
    l.text = text;
    l.kind = kind;
    p.pre.lines.push_back(l);
  };
  add("/p/a.tvx", 3, "IF a = 1", KindSource);         // 0
  add("/p/a.tvx", 4, "switch b", KindSource);         // 1
  add("/p/a.tvx", 5, "  CASE 1", KindSource);         // 2
  add("/p/a.tvx", 7, "\tbne far", KindAsm);           // 3
  add("<embedded>/c64start.tvx", 8, "ORIGIN $0801", KindSource);  // 4
  p.origins = {-1, 0, 2, 3, 4, 1};
  p.longJumpOwner = {0, -1, 1, -1, -1};
  return p;
}

std::string Msg(const char* kind, int line, const char* text, const char* file = "a.asm") {
  return std::string(kind) + " - File " + file + ", line " + std::to_string(line) + " (Zone <untitled>): " + text +
         "\n";
}

TEST(AcmeMessagesTest, ShownAtSourceLines) {
  CompiledProgram p = Fixture();
  std::string acme = Msg("Error", 2, "Target out of range (200; 73 too far).") +
                     Msg("Error", 3, "Target out of range (203; 76 too far).") +
                     Msg("Error", 4, "Target out of range (130; 3 too far).") +
                     Msg("Warning", 5, "Segment starts inside another one, overwriting it.") +
                     Msg("Warning", 5, "Segment starts inside another one, overwriting it.") +  // next pass
                     Msg("Error", 1, "Value not defined (x).") +                              // no source line
                     Msg("Error", 2, "Value not defined (y).", "other.asm") +                 // another file
                     Msg("Error", 99, "Value not defined (z).");                              // past the end
  StringOut err;
  ReportAcmeMessages(ParseAcmeMessages(acme), "a.asm", p, err);
  EXPECT_EQ(err.Str(),
            "/p/a.tvx:3: error: Target out of range (200; 73 too far).\n"
            "    3 | IF a = 1\n"
            "hint: #PRAGMA _P_USE_LONG_JUMP 1 before this statement builds its branches as long jumps "
            "(or build with -auto-long-jump)\n"
            "/p/a.tvx:5: error: Target out of range (203; 76 too far).\n"
            "    5 |   CASE 1\n"
            "hint: #PRAGMA _P_USE_LONG_JUMP 1 before the SWITCH at /p/a.tvx:4 builds its branches as long jumps "
            "(or build with -auto-long-jump)\n"
            "/p/a.tvx:7: error: Target out of range (130; 3 too far).\n"
            "    7 | \tbne far\n"
            "hint: a branch reaches 128 bytes back and 127 forward; branch over a jmp to go further\n"
            "<embedded>/c64start.tvx:8: warning: Segment starts inside another one, overwriting it.\n"
            "    8 | ORIGIN $0801\n");
}

TEST(AcmeMessagesTest, LongJumpRepairs) {
  const std::string ifRange = Msg("Error", 2, "Target out of range (200; 73 too far).");
  const std::string caseRange = Msg("Error", 3, "Target out of range (203; 76 too far).");
  const std::string asmRange = Msg("Error", 4, "Target out of range (130; 3 too far).");
  const std::string warning = Msg("Warning", 5, "Segment starts inside another one, overwriting it.");
  struct Case {
    const char* name;
    std::string acme;
    std::vector<int32_t> forced;
    std::vector<int32_t> want;
  } cases[] = {
      {"statements in message order, each once", caseRange + warning + ifRange + caseRange, {}, {1, 0}},
      {"a branch of an assembler line", ifRange + asmRange, {}, {}},
      {"another error", ifRange + Msg("Error", 2, "Value not defined (x)."), {}, {}},
      {"a serious error", ifRange + Msg("Serious error", 3, "!serious: stop"), {}, {}},
      {"warnings only", warning, {}, {}},
      {"already in long-jump form", ifRange + caseRange, {1}, {}},
      {"a line of another file", Msg("Error", 2, "Target out of range (1; 1 too far).", "b.asm"), {}, {}},
  };
  for (const auto& c : cases) {
    CompiledProgram p = Fixture();
    p.forcedLongJump.insert(c.forced.begin(), c.forced.end());
    EXPECT_EQ(LongJumpRepairs(ParseAcmeMessages(c.acme), "a.asm", p), c.want) << c.name;
  }
}

// A report as ACME writes it: a truncated run before a change of the
// program counter, a file included by line 6, and a truncated last line.
const char* kReport =
    "\n"
    "; ******** Source: a.asm\n"
    "     1                          ; comment\n"
    "     2                          \t* = $0801\n"
    "     3  0801 0b080a009e323036...\t!8 $0b,$08,$0a,$00,$9e,$32,$30,$36,$31,$00,$00,$00\n"
    "     4  080d a901               \tlda #1\n"
    "     5  080f 0000000000000000...\t!fill 20\n"
    "     6                          \t* = $c000\n"
    "\n"
    "; ******** Source: inc.asm\n"
    "     1  c000 a002               \tldy #2\n"
    "     2  c002 c8                 \tiny\n"
    "\n"
    "; ******** Source: a.asm\n"
    "     8  c003 e8                 loop\tinx\n"
    "     9  c004 d0fd               \tbne loop\n"
    "    10  c006 4848484848484848...\t!fill 12, $48\n";

TEST(AcmeReportTest, RangesOfTheTopLevelFile) {
  auto ranges = ParseAcmeReport(kReport, 0xc011);
  struct Want {
    int line;
    uint16_t first, last;
  } want[] = {
      {3, 0x0801, 0x080c},  // up to the next listed address
      {4, 0x080d, 0x080e},
      {5, 0x080f, 0x0816},  // the program counter was set: only the bytes shown
      {7, 0xc000, 0xc001},  // the included file's bytes belong to the including line
      {7, 0xc002, 0xc002},
      {8, 0xc003, 0xc003},
      {9, 0xc004, 0xc005},
      {10, 0xc006, 0xc011},  // the last line reaches the end of the program
  };
  ASSERT_EQ(ranges.size(), std::size(want));
  for (size_t k = 0; k < ranges.size(); ++k) {
    EXPECT_EQ(ranges[k].asmLine, want[k].line) << k;
    EXPECT_EQ(ranges[k].first, want[k].first) << k;
    EXPECT_EQ(ranges[k].last, want[k].last) << k;
  }
}

TEST(AcmeReportTest, SourceMapJoinsRangesOfOneLine) {
  CompiledProgram p;
  for (int no : {10, 11, 12}) {
    Line l;
    l.filename = "/p/a.tvx";
    l.lineNo = no;
    l.text = "line " + std::to_string(no);
    p.pre.lines.push_back(l);
  }
  // Output lines 3, 4 and 10 come from source line 10, 7 from 11, 8 and 9
  // from 12; the rest from no line.
  p.origins = {-1, -1, 0, 0, -1, -1, 1, 2, 2, 0};
  auto map = BuildSourceMap(ParseAcmeReport(kReport, 0xc011), p);
  EXPECT_EQ(FormatSourceMap(map),
            "; tevix source map: FIRST-LAST<tab>FILE:LINE<tab>TEXT\n"
            "$0801-$080e\t/p/a.tvx:10\tline 10\n"
            "$c000-$c002\t/p/a.tvx:11\tline 11\n"  // both ranges of the included file
            "$c003-$c005\t/p/a.tvx:12\tline 12\n"
            "$c006-$c011\t/p/a.tvx:10\tline 10\n");  // not next to the first range
}

}  // namespace
}  // namespace tvx
