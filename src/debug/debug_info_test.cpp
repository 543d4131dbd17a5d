#include "debug/debug_info.h"

#include <gtest/gtest.h>

namespace tvx::debug {
namespace {

DebugInfo Sample() {
  DebugInfo info;
  info.programHash = ProgramHash("\x01\x08\x60");
  info.programSize = 3;
  info.loadAddress = 0x0801;
  info.lines.push_back({{0x0801, 0x0803, "/p/a.tvx", 4, "x = 1"}, true});
  info.lines.push_back({{0x0804, 0x0804, "/p/a.tvx", 2, "BYTE x"}, false});
  info.symbols.push_back({"x", "f_x", "variable", "BYTE", "local", "f", "", true, 0x0804, 1, 0, "/p/a.tvx", 2});
  info.symbols.push_back({"K", "K", "constant", "WORD", "global", "", "", false, 0, 0, 1234, "/p/a.tvx", 1});
  info.functions.push_back({"f", 0x0801, 0x0801, 0x0803, "/p/a.tvx", 3, {4}});
  info.functions.push_back({"g", 0x0802, 0x0802, 0x0802, "/p/a.tvx", 5, {}});
  return info;
}

TEST(DebugInfoTest, RoundTrip) {
  auto back = ParseDebugInfo(FormatDebugInfo(Sample()));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(FormatDebugInfo(*back), FormatDebugInfo(Sample()));
  EXPECT_EQ(back->symbols[1].value, 1234);
  EXPECT_FALSE(back->symbols[1].hasAddress);
  EXPECT_FALSE(back->lines[1].code);
}

TEST(DebugInfoTest, Lookups) {
  DebugInfo info = Sample();
  EXPECT_EQ(FunctionAt(info, 0x0802)->name, "g");  // the innermost range
  EXPECT_EQ(FunctionAt(info, 0x0803)->name, "f");
  EXPECT_EQ(FunctionAt(info, 0x0804), nullptr);
  EXPECT_EQ(CodeLineAt(info, 0x0802)->range.line, 4);
  EXPECT_EQ(CodeLineAt(info, 0x0804), nullptr);  // data
}

TEST(DebugInfoTest, ProgramCheck) {
  DebugInfo info = Sample();
  EXPECT_TRUE(CheckDebugInfoMatches(info, "\x01\x08\x60", "a.json").ok());
  Status other = CheckDebugInfoMatches(info, "\x01\x08\x61", "a.json");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().message,
            "a.json: debug information from another build of the program "
            "(rebuild with --debug-info)");
}

TEST(DebugInfoTest, Errors) {
  std::string good = FormatDebugInfo(Sample());
  auto replaced = [&](const std::string &from, const std::string &to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "not a JSON object"},
      {"[1]", "not a JSON object"},
      {R"({"format": "other"})", "not tevix debug information"},
      {replaced("\"version\": 1", "\"version\": 7"),
       "debug information version 7 is not supported (this tevix-run reads "
       "version 1)"},
      {replaced("\"entry\": 2049", "\"entry\": 70000"), "\"entry\" is not an address: 70000"},
  };
  for (const Case &c : cases) {
    auto r = ParseDebugInfo(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message, c.message);
  }
  // A missing field is named.
  auto r = ParseDebugInfo(replaced("\"functions\"", "\"funcs\""));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("functions"), std::string::npos) << r.error().message;
  EXPECT_FALSE(ReadDebugInfo("/nonexistent/x.json").ok());
}

}  // namespace
}  // namespace tvx::debug
