// PEEK, PEEKW, POKE, POKEW and POINTER: generated lines of every address
// form, label numbering, the immutable-code pragma and the error tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/testing.h"

namespace tvx {
namespace {

using testing::CompileProgram;
using testing::CompileSourceLines;
using testing::LastStatementCode;
using testing::MainCode;

// ptr is a zero-page word pointer, zb a byte variable and v a word variable
// that hold addresses, i a byte offset, b and w destinations.
const char* kDecls =
    "WORD ptr @ $FB\n"
    "BYTE b\n"
    "WORD w\n"
    "BYTE i\n"
    "WORD v\n"
    "BYTE zb\n"
    "BYTE CONST K = 3\n"
    "WORD CONST SCREEN = 1024\n"
    "WORD CONST BIG = 300\n";

struct Golden {
  const char* stmt;
  std::vector<std::string> want;
};

void ExpectGolden(const std::vector<Golden>& cases) {
  for (const auto& c : cases) {
    auto o = CompileSourceLines(std::string(kDecls) + c.stmt);
    ASSERT_TRUE(o.ok) << c.stmt << ": " << o.err;
    EXPECT_EQ(LastStatementCode(o.lines), c.want) << c.stmt;
  }
}

struct ErrCase {
  const char* src;
  const char* want;
};

void ExpectErrors(const std::vector<ErrCase>& cases) {
  for (const auto& c : cases) {
    auto o = CompileSourceLines(std::string(kDecls) + c.src);
    ASSERT_FALSE(o.ok) << c.src;
    EXPECT_EQ(o.error, "compilation failed") << c.src;
    EXPECT_NE(o.err.find("Error: " + std::string(c.want) + "\n"), std::string::npos)
        << c.src << "\nstderr was:\n" << o.err;
  }
}

TEST(PeekTest, AddressForms) {
  ExpectGolden({
      {"PEEK 53280 GIVING b", {"\tlda 53280", "\tsta b"}},
      {"b = PEEK $D020", {"\tlda 53280", "\tsta b"}},
      {"w = PEEK 53280", {"\tlda 53280", "\tsta w", "\tlda #0", "\tsta w+1"}},
      {"peek SCREEN -> b", {"\tlda 1024", "\tsta b"}},
      {"PEEK ptr -> b", {"\tldy #0", "\tlda (ptr),y", "\tsta b"}},
      {"PEEK ptr[] -> b", {"\tldy #0", "\tlda (ptr),y", "\tsta b"}},
      {"PEEK ptr[3] -> b", {"\tldy #3", "\tlda (ptr),y", "\tsta b"}},
      {"PEEK ptr[K] -> b", {"\tldy #3", "\tlda (ptr),y", "\tsta b"}},
      {"PEEK ptr[i] GIVING b", {"\tldy i", "\tlda (ptr),y", "\tsta b"}},
      {"PEEK ptr -> w", {"\tldy #0", "\tsty w+1", "\tlda (ptr),y", "\tsta w"}},
      {"PEEK ptr[0] -> w", {"\tldy #0", "\tsty w+1", "\tlda (ptr),y", "\tsta w"}},
      {"PEEK ptr[255] -> w", {"\tldy #255", "\tldx #0", "\tstx w+1", "\tlda (ptr),y", "\tsta w"}},
      {"PEEK ptr[i] -> w", {"\tldy i", "\tldx #0", "\tstx w+1", "\tlda (ptr),y", "\tsta w"}},
      {"PEEK zb -> b", {"\tlda zb", "\tsta _L1+1", "_L1", "\tlda $ff", "\tsta b"}},
      {"w = PEEK zb", {"\tlda zb", "\tsta _L1+1", "_L1", "\tlda $ff", "\tsta w", "\tlda #0", "\tsta w+1"}},
      {"PEEK v GIVING b",
       {"\tlda v", "\tsta _L1+1", "\tlda v+1", "\tsta _L1+2", "_L1", "\tlda $ffff", "\tsta b"}},
      {"w = PEEK v",
       {"\tlda v", "\tsta _L1+1", "\tlda v+1", "\tsta _L1+2", "_L1", "\tlda $ffff", "\tsta w", "\tlda #0",
        "\tsta w+1"}},
      // Reading through a pointer into the pointer itself: the high byte is
      // cleared only after the read.
      {"PEEK ptr -> ptr", {"\tldy #0", "\tlda (ptr),y", "\tsta ptr", "\tlda #0", "\tsta ptr+1"}},
      {"PEEK ptr[i] -> ptr", {"\tldy i", "\tlda (ptr),y", "\tsta ptr", "\tlda #0", "\tsta ptr+1"}},
  });
}

TEST(PeekTest, PeekWAddressForms) {
  ExpectGolden({
      {"PEEKW ptr -> w", {"\tldy #0", "\tlda (ptr),y", "\tsta w", "\tiny", "\tlda (ptr),y", "\tsta w+1"}},
      {"PEEKW ptr[4] GIVING w",
       {"\tldy #4", "\tlda (ptr),y", "\tsta w", "\tiny", "\tlda (ptr),y", "\tsta w+1"}},
      {"w = PEEKW zb", {"\tldx zb", "\tlda $00,x", "\tsta w", "\tinx", "\tlda $00,x", "\tsta w+1"}},
      {"PEEKW v -> w",
       {"\tlda v", "\tsta _L1+1", "\tsta _L2+1", "\tlda v+1", "\tsta _L1+2", "\tsta _L2+2", "_L1", "\tlda $ffff",
        "\tsta w", "\tinc _L2+1", "\tbne _L2", "\tinc _L2+2", "_L2", "\tlda $ffff", "\tsta w+1"}},
      {"PEEKW 251 -> w", {"\tlda 251", "\tsta w", "\tlda 252", "\tsta w+1"}},
      {"PEEKW 65535 -> w", {"\tlda 65535", "\tsta w", "\tlda 0", "\tsta w+1"}},
      {"PEEKW v -> v",
       {"\tlda v", "\tsta _L1+1", "\tsta _L2+1", "\tlda v+1", "\tsta _L1+2", "\tsta _L2+2", "_L1", "\tlda $ffff",
        "\tsta v", "\tinc _L2+1", "\tbne _L2", "\tinc _L2+2", "_L2", "\tlda $ffff", "\tsta v+1"}},
  });
}

// The byte offset in Y can wrap when the second byte is read; then the high
// byte of the pointer is stepped for that read and stepped back after it.
TEST(PeekTest, PeekWOffsetsThatCanWrap) {
  std::vector<std::string> wrapTail = {"\tsta w",   "\tiny",       "\tbne *+4",    "\tinc ptr+1", "\tlda (ptr),y",
                                       "\tsta w+1", "\ttya",       "\tbne *+4",    "\tdec ptr+1"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), wrapTail.begin(), wrapTail.end());
    return head;
  };
  ExpectGolden({
      {"PEEKW ptr[255] -> w", with({"\tldy #255", "\tlda (ptr),y"})},
      {"PEEKW ptr[i] -> w", with({"\tldy i", "\tlda (ptr),y"})},
  });
}

TEST(PeekTest, Errors) {
  ExpectErrors({
      {"PEEK 1 INTO b", "PEEK: parameter #3 must be 'GIVING' or '->', got \"INTO\""},
      {"PEEK nope -> b",
       "PEEK: invalid address: not a valid variable or expression: term \"nope\": constant \"nope\" not found"},
      {"PEEK v[2] -> b", "PEEK: offset [2] only allowed with zero-page word pointer"},
      {"PEEK 1024[2] -> b", "PEEK: offset [2] only allowed with zero-page word pointer"},
      {"PEEK ptr[q] -> b",
       "PEEK: invalid offset: not a valid variable or expression: term \"q\": constant \"q\" not found"},
      {"PEEK ptr[w] -> b", "PEEK: offset variable \"w\" must be byte type"},
      {"PEEK ptr[256] -> b", "PEEK: offset value 256 out of byte range"},
      {"PEEK ptr[BIG] -> b", "PEEK: offset value 300 out of byte range"},
      {"PEEK 1 -> nope", "PEEK: unknown destination variable \"nope\""},
      {"PEEK 1 -> K", "PEEK: cannot PEEK into constant \"K\""},
      {"PEEKW 1 INTO w", "PEEKW: parameter #3 must be 'GIVING' or '->', got \"INTO\""},
      {"PEEKW nope -> w",
       "PEEKW: invalid address: not a valid variable or expression: term \"nope\": constant \"nope\" not found"},
      {"PEEKW v[1] -> w", "PEEKW: offset [1] only allowed with zero-page word pointer"},
      {"PEEKW ptr[q] -> w",
       "PEEKW: invalid offset: not a valid variable or expression: term \"q\": constant \"q\" not found"},
      {"PEEKW ptr[v] -> w", "PEEKW: offset variable \"v\" must be byte type"},
      {"PEEKW ptr[256] -> w", "PEEKW: offset value 256 out of byte range"},
      {"PEEKW 1 -> nope", "PEEKW: unknown destination variable \"nope\""},
      {"PEEKW 1 -> SCREEN", "PEEKW: cannot PEEKW into constant \"SCREEN\""},
      {"PEEKW 1 -> b", "PEEKW: destination \"b\" must be word type"},
      {"PEEKW ptr -> ptr", "PEEKW: cannot read through pointer \"ptr\" into itself (would corrupt pointer during read)"},
      {"PEEKW ptr[2] -> ptr",
       "PEEKW: cannot read through pointer \"ptr\" into itself (would corrupt pointer during read)"},
      // Lines of another length are not PEEK lines.
      {"PEEK 1 GIVING b c", "unhandled line (no matching command)"},
      {"PEEKW 1 GIVING", "unhandled line (no matching command)"},
  });
}

TEST(PokeTest, AddressForms) {
  ExpectGolden({
      {"POKE 53280 , 0", {"\tlda #0", "\tsta 53280"}},
      {"POKE 53280 WITH 255", {"\tlda #255", "\tsta 53280"}},
      {"poke SCREEN with K", {"\tlda #3", "\tsta 1024"}},
      {"POKE 1024 , w", {"\tlda w", "\tsta 1024"}},
      {"POKE ptr , b", {"\tldy #0", "\tlda b", "\tsta (ptr),y"}},
      {"POKE ptr[i] , b", {"\tldy i", "\tlda b", "\tsta (ptr),y"}},
      {"POKE ptr[40] WITH 1", {"\tldy #40", "\tlda #1", "\tsta (ptr),y"}},
      {"POKE zb WITH b", {"\tlda zb", "\tsta _L1+1", "\tlda b", "_L1", "\tsta $ff"}},
      {"POKE v , 7", {"\tlda v", "\tsta _L1+1", "\tlda v+1", "\tsta _L1+2", "\tlda #7", "_L1", "\tsta $ffff"}},
  });
}

TEST(PokeTest, PokeWAddressForms) {
  ExpectGolden({
      {"POKEW 251 WITH 4660", {"\tlda #$34", "\tsta 251", "\tlda #$12", "\tsta 252"}},
      {"POKEW 65535 WITH w", {"\tlda w", "\tsta 65535", "\tlda w+1", "\tsta 0"}},
      {"POKEW SCREEN , SCREEN", {"\tlda #$00", "\tsta 1024", "\tlda #$04", "\tsta 1025"}},
      {"POKEW ptr , w", {"\tldy #0", "\tlda w", "\tsta (ptr),y", "\tiny", "\tlda w+1", "\tsta (ptr),y"}},
      {"POKEW ptr[2] , $abcd",
       {"\tldy #2", "\tlda #$cd", "\tsta (ptr),y", "\tiny", "\tlda #$ab", "\tsta (ptr),y"}},
      {"POKEW zb , 4660", {"\tldx zb", "\tlda #$34", "\tsta $00,x", "\tinx", "\tlda #$12", "\tsta $00,x"}},
      {"POKEW v , v",
       {"\tlda v", "\tsta _L1+1", "\tsta _L2+1", "\tlda v+1", "\tsta _L1+2", "\tsta _L2+2", "\tlda v", "_L1",
        "\tsta $ffff", "\tlda v+1", "\tinc _L2+1", "\tbne _L2", "\tinc _L2+2", "_L2", "\tsta $ffff"}},
  });
}

TEST(PokeTest, PokeWOffsetsThatCanWrap) {
  std::vector<std::string> wrapTail = {"\tiny",         "\tbne *+4", "\tinc ptr+1", "\tlda w+1",
                                       "\tsta (ptr),y", "\ttya",     "\tbne *+4",   "\tdec ptr+1"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), wrapTail.begin(), wrapTail.end());
    return head;
  };
  ExpectGolden({
      {"POKEW ptr[255] , w", with({"\tldy #255", "\tlda w", "\tsta (ptr),y"})},
      {"POKEW ptr[i] , w", with({"\tldy i", "\tlda w", "\tsta (ptr),y"})},
  });
}

TEST(PokeTest, Errors) {
  ExpectErrors({
      {"POKE 1024 TO 5", "POKE: parameter #3 must be 'WITH' or ',', got \"TO\""},
      {"POKE nope , 5",
       "POKE: invalid address: not a valid variable or expression: term \"nope\": constant \"nope\" not found"},
      {"POKE v[1] , 5", "POKE: offset [1] only allowed with zero-page word pointer"},
      {"POKE ptr[q] , 5",
       "POKE: invalid offset: not a valid variable or expression: term \"q\": constant \"q\" not found"},
      {"POKE ptr[w] , 5", "POKE: offset variable \"w\" must be byte type"},
      {"POKE ptr[256] , 5", "POKE: offset value 256 out of byte range"},
      {"POKE 1024 , nope",
       "POKE: invalid value: not a valid variable or expression: term \"nope\": constant \"nope\" not found"},
      {"POKE 1024 , 256", "POKE: value 256 out of byte range (0-255)"},
      {"POKE 1024 , BIG", "POKE: value 300 out of byte range (0-255)"},
      {"POKEW 1024 TO 5", "POKEW: parameter #3 must be 'WITH' or ',', got \"TO\""},
      {"POKEW nope , 5",
       "POKEW: invalid address: not a valid variable or expression: term \"nope\": constant \"nope\" not found"},
      {"POKEW v[1] , 5", "POKEW: offset [1] only allowed with zero-page word pointer"},
      {"POKEW ptr[q] , 5",
       "POKEW: invalid offset: not a valid variable or expression: term \"q\": constant \"q\" not found"},
      {"POKEW ptr[v] , 5", "POKEW: offset variable \"v\" must be byte type"},
      {"POKEW ptr[999] , 5", "POKEW: offset value 999 out of byte range"},
      {"POKEW 1024 , nope",
       "POKEW: invalid value: not a valid variable or expression: term \"nope\": constant \"nope\" not found"},
      {"POKEW 1024 , b", "POKEW: cannot use byte variable \"b\" (use word variable or literal)"},
      {"POKEW ptr , ptr", "POKEW: writing pointer \"ptr\" through itself - pointer is both address and value"},
      {"POKEW ptr[i] WITH ptr",
       "POKEW: writing pointer \"ptr\" through itself - pointer is both address and value"},
      // A comma written against a word leaves three words: not a POKE line.
      {"POKE 1024, 5", "unhandled line (no matching command)"},
      {"POKEW 1024 , 5 6", "unhandled line (no matching command)"},
  });
}

TEST(PointerTest, Targets) {
  ExpectGolden({
      {"POINTER ptr TO b", {"\tldx #<b", "\tlda #>b", "\tsta ptr+1", "\tstx ptr"}},
      {"pointer w to mylabel", {"\tldx #<mylabel", "\tlda #>mylabel", "\tsta w+1", "\tstx w"}},
      {"POINTER v -> 1024", {"_L1 = 1024", "\tldx #<_L1", "\tlda #>_L1", "\tsta v+1", "\tstx v"}},
      {"POINTER v -> SCREEN", {"_L1 = 1024", "\tldx #<_L1", "\tlda #>_L1", "\tsta v+1", "\tstx v"}},
      {"POINTER v -> $c0+1", {"_L1 = 193", "\tldx #<_L1", "\tlda #>_L1", "\tsta v+1", "\tstx v"}},
  });
  // The literal's label follows the labels drawn before it.
  auto o = CompileSourceLines("WORD s1 = \"A\"\nWORD s2 = \"B\"\nWORD ptr\nPOINTER ptr -> 1024");
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(LastStatementCode(o.lines),
            (std::vector<std::string>{"_L3 = 1024", "\tldx #<_L3", "\tlda #>_L3", "\tsta ptr+1", "\tstx ptr"}));
}

TEST(PointerTest, Errors) {
  ExpectErrors({
      {"POINTER nope TO b", "POINTER: unknown variable \"nope\""},
      {"POINTER b TO w", "POINTER: variable \"b\" is not a word"},
      {"POINTER w AT b", "POINTER: parameter #3 must be 'TO' or '->', got \"AT\""},
      {"POINTER w TO", "unhandled line (no matching command)"},
  });
}

// Every statement that draws labels takes them from the general stack in
// statement order, two for the word-variable forms of PEEKW and POKEW.
TEST(MemoryTest, LabelsAreDrawnInStatementOrder) {
  auto o = CompileSourceLines(std::string(kDecls) +
                              "PEEK zb -> b\n"
                              "PEEKW v -> w\n"
                              "PEEK ptr -> b\n"
                              "POINTER w TO 5\n"
                              "POKEW v , w\n"
                              "POKE v , 1\n");
  ASSERT_TRUE(o.ok) << o.err;
  std::vector<std::string> labels;
  for (const auto& l : MainCode(o.lines)) {
    if (!l.empty() && l[0] == '_') labels.push_back(l);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"_L1", "_L2", "_L3", "_L4 = 5", "_L5", "_L6", "_L7"}));
}

TEST(MemoryTest, FunctionLocalsAreWrittenWithFullNames) {
  auto o = CompileSourceLines(
      "FUNC f\n"
      "WORD p @ $FB\n"
      "BYTE x\n"
      "WORD q\n"
      "PEEK p[x] -> x\n"
      "POKEW q , q\n"
      "POINTER q TO x\n"
      "FEND");
  ASSERT_TRUE(o.ok) << o.err;
  auto code = MainCode(o.lines);
  for (const char* want : {"\tldy f_x", "\tlda (f_p),y", "\tsta f_x", "\tlda f_q+1", "\tldx #<f_x", "\tstx f_q"}) {
    EXPECT_NE(std::find(code.begin(), code.end(), want), code.end()) << want;
  }
}

// _P_USE_IMMUTABLE_CODE, read from the statement's own line, forbids the
// forms that patch code: PEEK and POKE through any variable that is not a
// zero-page pointer, PEEKW and POKEW only through a word variable.
TEST(MemoryTest, ImmutableCodePragma) {
  struct Case {
    const char* stmt;
    const char* failsWith;  // nullptr: compiles with the pragma on
  } cases[] = {
      {"PEEK zb -> b", "PEEK"},  {"PEEK v -> b", "PEEK"},   {"PEEK ptr[i] -> b", nullptr},
      {"PEEK 1024 -> b", nullptr}, {"PEEKW v -> w", "PEEKW"}, {"PEEKW zb -> w", nullptr},
      {"PEEKW ptr -> w", nullptr}, {"POKE zb , 1", "POKE"},   {"POKE v , 1", "POKE"},
      {"POKE ptr , 1", nullptr},   {"POKEW v , 1", "POKEW"},  {"POKEW zb , 1", nullptr},
      {"POKEW 1024 , 1", nullptr},
  };
  for (const auto& c : cases) {
    for (const char* value : {"1", "yes", "0", ""}) {
      bool on = std::string(value) != "" && std::string(value) != "0";
      std::string src = std::string(kDecls) + "#PRAGMA _P_USE_IMMUTABLE_CODE " + value + "\n" + c.stmt + "\n";
      auto o = CompileProgram(src);
      std::string label = std::string(c.stmt) + " with value '" + value + "'";
      if (on && c.failsWith) {
        ASSERT_FALSE(o.ok) << label;
        std::string want = std::string("Error: ") + c.failsWith +
                           ": USE_IMMUTABLE_CODE pragma set but construct requires self-modifying code (consider "
                           "using zero page word for address)\n";
        EXPECT_NE(o.err.find(want), std::string::npos) << label << "\n" << o.err;
      } else {
        EXPECT_TRUE(o.ok) << label << "\n" << o.err;
      }
    }
  }
  // The set of the statement's own line counts, not the one in force at the end.
  auto o = CompileProgram(std::string(kDecls) +
                          "#PRAGMA _P_USE_IMMUTABLE_CODE 1\n"
                          "#PRAGMA _P_USE_IMMUTABLE_CODE 0\n"
                          "PEEK v -> b\n"
                          "#PRAGMA _P_USE_IMMUTABLE_CODE 1\n");
  EXPECT_TRUE(o.ok) << o.err;
}

TEST(MemoryTest, VariablesUsedOnlyHereAreNotReportedUnused) {
  auto o = CompileSourceLines(
      "WORD ptr @ $FB\nBYTE i\nBYTE b\nWORD v\nWORD t\nBYTE c\n"
      "PEEK ptr[i] -> b\nPOKE v , c\nPOINTER t TO b");
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.err.find("never used"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace tvx
