// The table-driven command-line flag parser (see flags.h).
#include "util/flags.h"

namespace tvx {
namespace {

// The record of table whose exact spelling (an alias starting with "-") is
// spelling.
const FlagSpec* FindSpelling(const std::vector<FlagSpec>& table, const std::string& spelling) {
  for (const FlagSpec& f : table) {
    for (const std::string& a : f.aliases) {
      if (a == spelling) return &f;
    }
  }
  return nullptr;
}

// The record of table called name, by its name or a plain alias.
const FlagSpec* FindName(const std::vector<FlagSpec>& table, const std::string& name) {
  for (const FlagSpec& f : table) {
    if (f.name == name) return &f;
    for (const std::string& a : f.aliases) {
      if (a == name) return &f;
    }
  }
  return nullptr;
}

// How many leading dashes of spelling the rules take as the flag's dashes;
// 0 when the spelling has a form the rules do not allow.
size_t FlagDashCount(const std::string& spelling, FlagDashes dashes) {
  bool two = spelling.size() >= 2 && spelling[1] == '-';
  switch (dashes) {
    case FlagDashes::One: return 1;
    case FlagDashes::Two: return two ? 2 : 0;
    case FlagDashes::OneOrTwo: return two ? 2 : 1;
  }
  return 0;
}

void AddArguments(const std::vector<std::string>& args, size_t from, std::vector<FlagItem>& items) {
  for (size_t k = from; k < args.size(); ++k) items.push_back(FlagItem{nullptr, "", args[k], true});
}

}  // namespace

ParsedFlags ParseFlags(const std::vector<FlagSpec>& table, const FlagRules& rules,
                       const std::vector<std::string>& args) {
  ParsedFlags parsed;
  auto fail = [&](FlagErrorKind kind, const std::string& arg, const std::string& spelling, const std::string& name,
                  const std::string& value) {
    parsed.error = FlagError{kind, arg, spelling, name, value};
    return parsed;
  };
  for (size_t pos = 0; pos < args.size();) {
    const std::string& arg = args[pos];
    if (arg.size() < 2 || arg[0] != '-') {  // an argument, a lone "-" among them
      if (rules.argumentEndsFlags) {
        AddArguments(args, pos, parsed.items);
        break;
      }
      parsed.items.push_back(FlagItem{nullptr, "", arg, true});
      ++pos;
      continue;
    }
    if (arg == "--" && rules.doubleDashEndsFlags) {
      AddArguments(args, pos + 1, parsed.items);
      break;
    }
    ++pos;

    std::string spelling = arg, value;
    bool hasValue = false;
    if (size_t eq = arg.find('='); rules.valueAfterEquals && eq != std::string::npos) {
      spelling = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    const FlagSpec* flag = FindSpelling(table, spelling);
    if (flag == nullptr) {
      size_t dashes = FlagDashCount(spelling, rules.dashes);
      size_t letters = spelling.find_first_not_of('-');
      std::string name = letters == std::string::npos ? "" : spelling.substr(letters);
      FlagErrorKind kind = FlagErrorKind::Unknown;
      if (dashes != 0) {
        name = spelling.substr(dashes);
        if (name.empty() || name[0] == '-') {
          kind = FlagErrorKind::BadSyntax;
        } else {
          flag = FindName(table, name);
        }
      }
      if (flag == nullptr) {
        if (!rules.unknownIsError) continue;
        return fail(kind, arg, spelling, name, value);
      }
    }

    switch (flag->kind) {
      case FlagKind::Help:
        if (hasValue && !rules.helpIgnoresValue) return fail(FlagErrorKind::Unknown, arg, spelling, flag->name, value);
        parsed.help = true;
        return parsed;
      case FlagKind::Switch: {
        bool on = true;
        if (hasValue) {
          if (!rules.switchTakesText) return fail(FlagErrorKind::UnexpectedValue, arg, spelling, flag->name, value);
          if (!ParseBoolText(value, &on)) return fail(FlagErrorKind::BadSwitchText, arg, spelling, flag->name, value);
        }
        parsed.items.push_back(FlagItem{flag, spelling, "", on});
        break;
      }
      case FlagKind::Value:
        if (!hasValue) {
          if (pos >= args.size()) return fail(FlagErrorKind::MissingValue, arg, spelling, flag->name, "");
          value = args[pos++];  // the next argument is the value, whatever it looks like
        }
        parsed.items.push_back(FlagItem{flag, spelling, value, true});
        break;
    }
  }
  return parsed;
}

std::vector<std::string> FlagArguments(const std::vector<FlagItem>& items) {
  std::vector<std::string> out;
  for (const FlagItem& item : items) {
    if (item.flag == nullptr) out.push_back(item.value);
  }
  return out;
}

std::string FormatFlagList(const std::vector<FlagSpec>& table, const FlagRules& rules, size_t column) {
  std::string out;
  const std::string dashes = rules.dashes == FlagDashes::Two ? "--" : "-";
  for (const FlagSpec& f : table) {
    std::string head = "  ";
    for (const std::string& a : f.aliases) {
      if (a.size() == 1) head += "-" + a + ", ";
      if (a.size() == 2 && a[0] == '-' && a[1] != '-') head += a + ", ";
    }
    head += (f.name.size() == 1 ? "-" : dashes) + f.name;
    if (f.kind == FlagKind::Value && !f.valueName.empty()) head += " " + f.valueName;
    head += head.size() < column ? std::string(column - head.size(), ' ') : " ";
    out += head;
    for (size_t start = 0; start <= f.help.size();) {
      size_t end = f.help.find('\n', start);
      if (end == std::string::npos) end = f.help.size();
      if (start > 0) out += std::string(column, ' ');
      out += f.help.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return out;
}

bool ParseBoolText(const std::string& text, bool* value) {
  static const char* const kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* t : kTrue) {
    if (text == t) return *value = true, true;
  }
  for (const char* t : kFalse) {
    if (text == t) return *value = false, true;
  }
  return false;
}

}  // namespace tvx
