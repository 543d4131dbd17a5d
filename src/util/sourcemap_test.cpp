#include "util/sourcemap.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

TEST(SourceMapTest, FormatParseAndFind) {
  std::vector<SourceMapEntry> entries = {
      {0x0801, 0x080c, "<embedded>/c64start.tvx", 12, "\t!8 $0c, $08\t; link"},
      {0x0810, 0x0814, "C:\\games\\a:b.tvx", 3, "IF a = 1"},
      {0xffff, 0xffff, "/x.tvx", 9, ""},
  };
  std::string text = FormatSourceMap(entries);
  EXPECT_EQ(text,
            "; tevix source map: FIRST-LAST<tab>FILE:LINE<tab>TEXT\n"
            "$0801-$080c\t<embedded>/c64start.tvx:12\t\t!8 $0c, $08\t; link\n"
            "$0810-$0814\tC:\\games\\a:b.tvx:3\tIF a = 1\n"
            "$ffff-$ffff\t/x.tvx:9\t\n");
  auto back = ParseSourceMap(text + "\n; a comment\r\n");
  ASSERT_TRUE(back.ok()) << back.error().message;
  ASSERT_EQ(back->size(), 3u);
  for (size_t k = 0; k < entries.size(); ++k) {
    EXPECT_EQ((*back)[k].first, entries[k].first);
    EXPECT_EQ((*back)[k].last, entries[k].last);
    EXPECT_EQ((*back)[k].file, entries[k].file);
    EXPECT_EQ((*back)[k].line, entries[k].line);
    EXPECT_EQ((*back)[k].text, entries[k].text);
  }
  EXPECT_EQ(FindInSourceMap(*back, 0x0810)->line, 3);
  EXPECT_EQ(FindInSourceMap(*back, 0x0814)->line, 3);
  EXPECT_EQ(FindInSourceMap(*back, 0x0815), nullptr);
  EXPECT_EQ(FindInSourceMap(*back, 0x0800), nullptr);
  EXPECT_EQ(FindInSourceMap(*back, 0xffff)->line, 9);
}

TEST(SourceMapTest, BadLines) {
  for (const char* line : {"$0810-$0814 a.tvx:3 text", "$0810-$0814\ta.tvx:3", "0810-0814\ta.tvx:3\tx",
                           "$0814-$0810\ta.tvx:3\tx", "$0810-$10000\ta.tvx:3\tx", "$0810-$0814\ta.tvx\tx",
                           "$0810-$0814\ta.tvx:0\tx", "$0810-$0814\ta.tvx:3z\tx", "$0810-$0814\t:3\tx"}) {
    auto r = ParseSourceMap(std::string("; ok\n") + line + "\n");
    ASSERT_FALSE(r.ok()) << line;
    EXPECT_EQ(r.error().message.rfind("line 2: want $FIRST-$LAST<tab>FILE:LINE<tab>TEXT, got \"", 0), 0u)
        << r.error().message;
  }
}

}  // namespace
}  // namespace tvx
