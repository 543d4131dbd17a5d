// The command-line flag parser of tevix and tevix-run: a table of flag
// records and one parse function, with rules for the ways the programs'
// command lines differ (one or two dashes, "=value", what ends the flags,
// whether an unknown flag is an error).
//
// The parser knows no message texts: it hands back the flags and arguments
// in command-line order and, on bad input, what was wrong and where; each
// program words its own messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tvx {

enum class FlagKind {
  Switch,  // on/off, never takes the next argument
  Value,   // takes a value: "-name value" or "-name=value"
  Help,    // asks for the help text; parsing stops there
};

// One flag of a program.
struct FlagSpec {
  std::string name;  // without dashes: "keep-asm", "i"
  // Other names, without dashes, spelled with the rules' dashes like the
  // name ("in" for "i"); an alias that starts with "-" is an exact spelling
  // ("-h" on a program whose flags take two dashes).
  std::vector<std::string> aliases;
  FlagKind kind = FlagKind::Switch;
  std::string help;       // one or more lines, for FormatFlagList
  std::string valueName;  // what the value is, for FormatFlagList: "FILE"
};

enum class FlagDashes { One, Two, OneOrTwo };

// How a program's command line reads. The defaults: "-name" and "--name"
// are the same flag, "-name=value" gives a value, "-switch=false" turns a
// switch off, the first argument that is not a flag ends the flags and so
// does "--" (which is dropped), and an unknown flag is an error.
struct FlagRules {
  FlagDashes dashes = FlagDashes::OneOrTwo;
  // "-name=value" gives a value; when off, such an argument is a spelling
  // of its own (and so an unknown flag).
  bool valueAfterEquals = true;
  // "-switch=true" / "-switch=false" (ParseBoolText's texts); when off, a
  // switch given a value is the error UnexpectedValue.
  bool switchTakesText = true;
  // "-help=anything" still asks for help; when off, it is an unknown flag.
  bool helpIgnoresValue = true;
  // The first argument that does not look like a flag ends the flags; when
  // off, arguments and flags may come in any order.
  bool argumentEndsFlags = true;
  // "--" ends the flags and is dropped; when off, it is an unknown flag.
  bool doubleDashEndsFlags = true;
  // An unknown flag (or one of bad syntax) is an error; when off, it is
  // skipped.
  bool unknownIsError = true;
};

// One flag given, or one argument that is not a flag.
struct FlagItem {
  const FlagSpec* flag = nullptr;  // into the table; nullptr for an argument
  std::string spelling;            // as written, without "=value": "--peek", "-in"
  std::string value;               // a value flag's value, or the argument
  bool on = true;                  // a switch's setting
};

enum class FlagErrorKind {
  BadSyntax,        // "---x", "-=x": dashes that start no name
  Unknown,          // no flag of that spelling
  MissingValue,     // a value flag at the end of the command line
  UnexpectedValue,  // "-switch=value" where switches take no text
  BadSwitchText,    // "-switch=maybe"
};

struct FlagError {
  FlagErrorKind kind = FlagErrorKind::Unknown;
  std::string arg;       // the whole argument
  std::string spelling;  // the argument without "=value"
  std::string name;      // the flag's name, or the spelling without its dashes
  std::string value;     // the text after "="
};

struct ParsedFlags {
  // Flags and arguments in command-line order, up to an error or a help
  // request, so that a caller that checks values one by one reports the
  // first problem on the line.
  std::vector<FlagItem> items;
  bool help = false;               // a Help flag was given (it is not in items)
  std::optional<FlagError> error;  // parsing stopped here
};

// Parses args (without the program name) against table under rules. An
// earlier record of the table wins over a later one of the same spelling.
ParsedFlags ParseFlags(const std::vector<FlagSpec>& table, const FlagRules& rules,
                       const std::vector<std::string>& args);

// The arguments among items (those that are not flags), in order.
std::vector<std::string> FlagArguments(const std::vector<FlagItem>& items);

// The table as option lines of a help text, one record after the other:
// "  --peek ADDR[:LEN]  help", the help starting at column `column` (or
// after one blank when the flag is longer), its further lines indented to
// that column. One-letter names and aliases are shown first ("-h, --help");
// other aliases and exact spellings are not shown.
std::string FormatFlagList(const std::vector<FlagSpec>& table, const FlagRules& rules, size_t column);

// ParseBoolText accepts 1 t T TRUE true True and 0 f F FALSE false False.
bool ParseBoolText(const std::string& text, bool* value);

}  // namespace tvx
