#include "driver/acme_hints.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

// What the assembler file defines: labels in the leftmost column or indented
// (but not instructions), values set with "=" or !addr; no local labels and
// nothing an instruction or other directive only uses.
TEST(AcmeHintsTest, NamesTheAssemblerFileDefines) {
  const std::string text =
      "*= $c000\n"
      "start\n"
      "\tlda count\n"        // used, not defined
      "loop:\tinc $d020\n"
      "  inner nop\n"        // indented label before an instruction
      "  lsr\n"              // a mnemonic alone is no label
      "limit = 10\n"
      "\tscreen = $0400\n"
      "!addr border = $d020\n"
      "!byte 1, 2\n"
      ".local\tnop\n"
      "@cheap\tnop\n"
      "start\n"              // once only
      "count\t!8 $00\t; 0\n"
      "; comment\n";
  EXPECT_EQ(AssemblerDefinedNames(text),
            (std::vector<std::string>{"start", "loop", "inner", "limit", "screen", "border", "count"}));
}

TEST(AcmeHintsTest, UndefinedNameOfAMessage) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"Value not defined (lopp).", "lopp"},
      {"Value not defined (.x).", ".x"},
      {"Number does not fit in 8 bits.", ""},
      {"Target out of range (200; 73 too far).", ""},
  };
  for (const auto& c : cases) {
    AcmeMessage m;
    m.text = c.text;
    EXPECT_EQ(UndefinedName(m), c.name) << c.text;
  }
}

}  // namespace
}  // namespace tvx
