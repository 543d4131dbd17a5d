#include "util/flags.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

const std::vector<FlagSpec> kTable = {
    {"i", {"in"}, FlagKind::Value, "input", "FILE"},
    {"o", {}, FlagKind::Value, "output", "FILE"},
    {"keep", {"-K"}, FlagKind::Switch, "keep it", ""},
    {"help", {"h"}, FlagKind::Help, "help", ""},
};

const char* KindName(FlagErrorKind k) {
  switch (k) {
    case FlagErrorKind::BadSyntax: return "syntax";
    case FlagErrorKind::Unknown: return "unknown";
    case FlagErrorKind::MissingValue: return "missing";
    case FlagErrorKind::UnexpectedValue: return "unexpected";
    case FlagErrorKind::BadSwitchText: return "switch-text";
  }
  return "?";
}

// The parse as one line: "i=a keep !keep [arg] HELP error(kind spelling name value)".
std::string Render(const ParsedFlags& p) {
  std::string out;
  for (const FlagItem& item : p.items) {
    if (!out.empty()) out += " ";
    if (item.flag == nullptr) {
      out += "[" + item.value + "]";
    } else if (item.flag->kind == FlagKind::Switch) {
      out += (item.on ? "" : "!") + item.flag->name;
    } else {
      out += item.flag->name + "=" + item.value;
    }
  }
  if (p.help) out += (out.empty() ? "" : " ") + std::string("HELP");
  if (p.error) {
    out += (out.empty() ? "" : " ") + std::string("error(") + KindName(p.error->kind) + " " + p.error->spelling +
           " " + p.error->name + " " + p.error->value + ")";
  }
  return out;
}

struct Case {
  std::vector<std::string> args;
  std::string want;
};

void Check(const FlagRules& rules, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    EXPECT_EQ(Render(ParseFlags(kTable, rules, c.args)), c.want);
  }
}

TEST(ParseFlagsTest, DefaultRules) {
  Check(FlagRules{}, {
      {{"-i", "a", "--o=b=c", "-in", "x"}, "i=a o=b=c i=x"},
      {{"-i="}, "i="},
      // the next argument is a value whatever it looks like
      {{"-o", "-keep"}, "o=-keep"},
      {{"-keep", "--keep=false", "-K", "-keep=T"}, "keep !keep keep keep"},
      // a switch never takes the next argument, and an argument ends the flags
      {{"-keep", "false", "-i", "a"}, "keep [false] [-i] [a]"},
      {{"-", "-keep"}, "[-] [-keep]"},
      {{"", "-keep"}, "[] [-keep]"},
      {{"--", "-keep", "--"}, "[-keep] [--]"},
      {{"-keep", "-h", "-i", "a"}, "keep HELP"},
      {{"--help=no"}, "HELP"},
      {{"-i", "a", "-x=1", "-i", "b"}, "i=a error(unknown -x x 1)"},
      {{"--in"}, "error(missing --in i )"},
      {{"-keep=maybe"}, "error(switch-text -keep keep maybe)"},
      {{"---i"}, "error(syntax ---i -i )"},
      {{"-=x"}, "error(syntax -  x)"},
      {{"--=x"}, "error(syntax --  x)"},
  });
}

// tevix-run's reading: two dashes, a switch takes no value, arguments anywhere.
TEST(ParseFlagsTest, TwoDashesArgumentsAnywhere) {
  Check(FlagRules{.dashes = FlagDashes::Two, .switchTakesText = false, .helpIgnoresValue = false,
                  .argumentEndsFlags = false},
        {
            {{"a", "--i", "x", "b", "-K", "--keep", "-"}, "[a] i=x [b] keep keep [-]"},
            {{"--o", "--keep", "p", "--", "--keep", "q"}, "o=--keep [p] [--keep] [q]"},
            {{"-i", "x"}, "error(unknown -i i )"},
            {{"--keep=1"}, "error(unexpected --keep keep 1)"},
            {{"--help=1"}, "error(unknown --help help 1)"},
            {{"--i", "a", "--h", "b"}, "i=a HELP"},
            {{"---i"}, "error(syntax ---i -i )"},
        });
}

// tevix's smart mode: one dash, "=" is part of the name, unknown flags
// skipped, "--" is just another unknown flag.
TEST(ParseFlagsTest, OneDashUnknownSkipped) {
  Check(FlagRules{.dashes = FlagDashes::One, .valueAfterEquals = false, .argumentEndsFlags = false,
                  .doubleDashEndsFlags = false, .unknownIsError = false},
        {
            {{"-in", "x", "-o=y", "--", "--i", "z", "-V", "-o", "w"}, "i=x [z] o=w"},
            {{"a", "-keep=false", "-x"}, "[a]"},
            {{"a", "-o"}, "[a] error(missing -o o )"},
        });
}

TEST(ParseFlagsTest, EarlierRecordWins) {
  const std::vector<FlagSpec> table = {{"h", {}, FlagKind::Switch, "", ""}, {"help", {"h"}, FlagKind::Help, "", ""}};
  EXPECT_EQ(Render(ParseFlags(table, FlagRules{}, {"-h", "--help"})), "h HELP");
}

TEST(FlagArgumentsTest, KeepsOrder) {
  ParsedFlags p = ParseFlags(kTable, FlagRules{.argumentEndsFlags = false}, {"a", "-i", "x", "b", "--", "-c"});
  EXPECT_EQ(FlagArguments(p.items), (std::vector<std::string>{"a", "b", "-c"}));
}

TEST(FormatFlagListTest, ColumnsAndContinuationLines) {
  const std::vector<FlagSpec> table = {
      {"in", {}, FlagKind::Value, "first line\nsecond line", "FILE"},
      {"a-very-long-switch", {}, FlagKind::Switch, "beyond the column", "IGNORED"},
      {"help", {"-h", "-help", "?"}, FlagKind::Help, "show this", ""},
  };
  EXPECT_EQ(FormatFlagList(table, FlagRules{.dashes = FlagDashes::Two}, 14),
            "  --in FILE   first line\n"
            "              second line\n"
            "  --a-very-long-switch beyond the column\n"
            "  -h, -?, --help show this\n");
}

}  // namespace
}  // namespace tvx
