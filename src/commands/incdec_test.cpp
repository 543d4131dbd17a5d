#include <gtest/gtest.h>

#include "commands/testing.h"
#include "compiler/context.h"

namespace tvx {
namespace {

using testing::CompileSourceLines;
using testing::LastStatementCode;

// Six words declared by string pointers take _L1.._L6, so the next general
// label is _L7.
const char* kDecls =
    "WORD s1 = \"A\"\nWORD s2 = \"A\"\nWORD s3 = \"A\"\nWORD s4 = \"A\"\nWORD s5 = \"A\"\nWORD s6 = \"A\"\n"
    "BYTE b\nWORD w\nBYTE CONST K = 5\nBYTE p @ $FB\n";

TEST(IncDecTest, GeneratedLines) {
  struct Case {
    const char* stmt;
    std::vector<std::string> want;
  } cases[] = {
      {"INC b", {"\tinc b"}},
      {"increment b", {"\tinc b"}},
      {"b++", {"\tinc b"}},
      {"p++", {"\tinc p"}},
      {"INC w", {"\tinc w", "\tbne _L7", "\tinc w+1", "_L7"}},
      {"w++", {"\tinc w", "\tbne _L7", "\tinc w+1", "_L7"}},
      {"DEC b", {"\tdec b"}},
      {"Decrement b", {"\tdec b"}},
      {"b--", {"\tdec b"}},
      {"DEC w", {"\tlda w", "\tbne _L7", "\tdec w+1", "_L7", "\tdec w"}},
      {"w--", {"\tlda w", "\tbne _L7", "\tdec w+1", "_L7", "\tdec w"}},
      {"INC $D020", {"\tinc $d020"}},
      {"INC 53280", {"\tinc $d020"}},
      {"DEC 251", {"\tdec $00fb"}},
      {"INC K+0", {"\tinc $0005"}},
      {"DEC $FFFF", {"\tdec $ffff"}},
  };
  for (const auto& c : cases) {
    auto o = CompileSourceLines(std::string(kDecls) + c.stmt);
    ASSERT_TRUE(o.ok) << c.stmt << ": " << o.err;
    EXPECT_EQ(LastStatementCode(o.lines), c.want) << c.stmt;
  }
}

TEST(IncDecTest, EachWordStepTakesANewLabel) {
  auto o = CompileSourceLines("WORD w\nINC w\nw--\nw++");
  ASSERT_TRUE(o.ok) << o.err;
  std::vector<std::string> want = {"; WORD w",  "; INC w", "\tinc w",   "\tbne _L1", "\tinc w+1", "_L1",
                                   "; w--",     "\tlda w", "\tbne _L2", "\tdec w+1", "_L2",       "\tdec w",
                                   "; w++",     "\tinc w", "\tbne _L3", "\tinc w+1", "_L3"};
  EXPECT_EQ(testing::MainCode(o.lines), want);
}

TEST(IncDecTest, ErrorMessages) {
  struct Case {
    const char* stmt;
    const char* want;
  } cases[] = {
      {"INC", "unhandled line (no matching command)"},
      {"INC b b", "unhandled line (no matching command)"},
      {"INC K", "INC: cannot increment constant \"K\""},
      {"K--", "DEC: cannot decrement constant \"K\""},
      {"$D020++", "INC: unknown variable \"$D020\""},
      {"++", "INC: unknown variable \"\""},
      {"nope--", "DEC: unknown variable \"nope\""},
      {"INC nope", "INC: expected variable or absolute address, got \"nope\": term \"nope\": constant \"nope\" "
                   "not found"},
      {"DECREMENT 1-", "DEC: expected variable or absolute address, got \"1-\": mismatched operators and terms"},
      {"INC 65536", "INC: address 65536 out of range (0-65535)"},
      {"DEC 1-2", "DEC: address -1 out of range (0-65535)"},
  };
  for (const auto& c : cases) {
    auto o = CompileSourceLines(std::string(kDecls) + c.stmt);
    ASSERT_FALSE(o.ok) << c.stmt;
    EXPECT_NE(o.err.find("Error: " + std::string(c.want) + "\n"), std::string::npos)
        << c.stmt << "\nstderr was:\n" << o.err;
  }
}

// Lines the driver never matches to the statement still get its message.
TEST(IncDecTest, MessagesOfTheHandler) {
  Pragma pragma;
  auto ctx = NewCompilerContext(pragma);
  struct Case {
    const char* statement;
    const char* text;
    const char* want;
  } cases[] = {
      {"INC", "INC a b", "INC: wrong number of parameters"},
      {"INC", "a++ b", "INC: wrong number of parameters"},
      {"INC", "a+", "INC: unrecognized syntax"},
      {"DEC", "DECREMENT", "DEC: wrong number of parameters"},
      {"DEC", "a++", "DEC: unrecognized syntax"},
  };
  for (const auto& c : cases) {
    Status st = testing::CompileAs(c.statement, c.text, *ctx);
    ASSERT_FALSE(st.ok()) << c.text;
    EXPECT_EQ(st.error().message, c.want) << c.text;
  }
}

}  // namespace
}  // namespace tvx
