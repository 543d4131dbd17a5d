#include "driver/flags.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

// The build subcommand's flag set.
struct BuildFlags {
  FlagSet fs{"build"};
  std::string* i = fs.String("i", "", "input .tvx file (required)");
  std::string* o = fs.String("o", "", "output .prg file (default: <input>.prg)");
  bool* keepAsm = fs.Bool("keep-asm", false, "keep intermediate assembly file");
  bool* noCbm = fs.Bool("no-cbm", false, "don't add -f cbm flag to ACME");
};

const char* const kBuildList =
    "Usage of build:\n"
    "  -i string\n"
    "    \tinput .tvx file (required)\n"
    "  -keep-asm\n"
    "    \tkeep intermediate assembly file\n"
    "  -no-cbm\n"
    "    \tdon't add -f cbm flag to ACME\n"
    "  -o string\n"
    "    \toutput .prg file (default: <input>.prg)\n";

TEST(FlagSetTest, FlagListFormat) {
  BuildFlags f;
  StringOut err;
  f.fs.PrintUsage(err);
  EXPECT_EQ(err.Str(), kBuildList);
}

TEST(FlagSetTest, OneLetterSwitchAndDefaultsInList) {
  FlagSet fs("x");
  fs.Bool("v", false, "verbose");
  fs.String("name", "abc", "a name");
  fs.Bool("on", true, "on by default");
  StringOut err;
  fs.PrintDefaults(err);
  EXPECT_EQ(err.Str(),
            "  -name string\n"
            "    \ta name (default \"abc\")\n"
            "  -on\n"
            "    \ton by default (default true)\n"
            "  -v\tverbose\n");
}

struct ParseCase {
  std::vector<std::string> args;
  FlagSet::Outcome outcome;
  std::string i, o;
  bool keepAsm, noCbm;
  std::vector<std::string> rest;
  std::string diagnostic;  // first line on err ("" = none)
};

TEST(FlagSetTest, ParseTable) {
  using O = FlagSet::Outcome;
  const ParseCase cases[] = {
      {{}, O::Ok, "", "", false, false, {}, ""},
      {{"-i", "a.tvx"}, O::Ok, "a.tvx", "", false, false, {}, ""},
      {{"--i", "a.tvx", "--o=b"}, O::Ok, "a.tvx", "b", false, false, {}, ""},
      {{"-i=x=y"}, O::Ok, "x=y", "", false, false, {}, ""},
      {{"-i="}, O::Ok, "", "", false, false, {}, ""},
      // a value flag takes the next argument whatever it looks like
      {{"-o", "-i"}, O::Ok, "", "-i", false, false, {}, ""},
      {{"--keep-asm", "-no-cbm", "-i", "a"}, O::Ok, "a", "", true, true, {}, ""},
      {{"-keep-asm=false", "-no-cbm=T"}, O::Ok, "", "", false, true, {}, ""},
      // an on/off flag never takes the next argument
      {{"-keep-asm", "false"}, O::Ok, "", "", true, false, {"false"}, ""},
      // parsing stops at the first bare argument, at "-" and after "--"
      {{"prog.tvx", "-i", "a"}, O::Ok, "", "", false, false, {"prog.tvx", "-i", "a"}, ""},
      {{"-i", "a", "-", "-o", "b"}, O::Ok, "a", "", false, false, {"-", "-o", "b"}, ""},
      {{"--", "-i", "a"}, O::Ok, "", "", false, false, {"-i", "a"}, ""},
      {{"-input", "a"}, O::Error, "", "", false, false, {}, "flag provided but not defined: -input"},
      {{"--output=x"}, O::Error, "", "", false, false, {}, "flag provided but not defined: -output"},
      {{"-i"}, O::Error, "", "", false, false, {}, "flag needs an argument: -i"},
      {{"-keep-asm=maybe"}, O::Error, "", "", false, false, {}, "invalid boolean value \"maybe\" for -keep-asm: parse error"},
      {{"---i"}, O::Error, "", "", false, false, {}, "bad flag syntax: ---i"},
      {{"-=x"}, O::Error, "", "", false, false, {}, "bad flag syntax: -=x"},
      {{"-h"}, O::Help, "", "", false, false, {}, ""},
      {{"-i", "a", "--help"}, O::Help, "a", "", false, false, {}, ""},
      {{"-help"}, O::Help, "", "", false, false, {}, ""},
      {{"--h"}, O::Help, "", "", false, false, {}, ""},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    BuildFlags f;
    StringOut err;
    ASSERT_EQ(f.fs.Parse(c.args, err), c.outcome);
    EXPECT_EQ(*f.i, c.i);
    switch (c.outcome) {
      case O::Ok:
        EXPECT_EQ(*f.o, c.o);
        EXPECT_EQ(*f.keepAsm, c.keepAsm);
        EXPECT_EQ(*f.noCbm, c.noCbm);
        EXPECT_EQ(f.fs.Args(), c.rest);
        EXPECT_EQ(err.Str(), "");
        break;
      case O::Help:
        EXPECT_EQ(err.Str(), kBuildList);
        break;
      case O::Error:
        EXPECT_EQ(err.Str(), c.diagnostic + "\n" + kBuildList);
        break;
    }
  }
}

TEST(FlagSetTest, DefinedHelpFlagIsAnOrdinaryFlag) {
  FlagSet fs("x");
  bool* h = fs.Bool("h", false, "hosts");
  StringOut err;
  EXPECT_EQ(fs.Parse({"-h"}, err), FlagSet::Outcome::Ok);
  EXPECT_TRUE(*h);
}

TEST(FlagSetTest, BoolTexts) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    bool v = false;
    EXPECT_TRUE(ParseBoolText(t, &v)) << t;
    EXPECT_TRUE(v) << t;
  }
  for (const char* t : {"0", "f", "F", "FALSE", "false", "False"}) {
    bool v = true;
    EXPECT_TRUE(ParseBoolText(t, &v)) << t;
    EXPECT_FALSE(v) << t;
  }
  for (const char* t : {"", "yes", "tRUE", "2"}) {
    bool v = false;
    EXPECT_FALSE(ParseBoolText(t, &v)) << t;
  }
}

}  // namespace
}  // namespace tvx
