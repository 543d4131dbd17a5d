#include "driver/flags.h"

#include "util/format.h"
#include "util/quote.h"

namespace tvx {

std::string* FlagSet::String(const std::string& name, const std::string& def, const std::string& help) {
  strings_.push_back(std::make_unique<std::string>(def));
  Flag f;
  f.help = help;
  f.defText = def;
  f.str = strings_.back().get();
  flags_[name] = f;
  return f.str;
}

bool* FlagSet::Bool(const std::string& name, bool def, const std::string& help) {
  bools_.push_back(std::make_unique<bool>(def));
  Flag f;
  f.isBool = true;
  f.help = help;
  f.defText = def ? "true" : "false";
  f.boolean = bools_.back().get();
  flags_[name] = f;
  return f.boolean;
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

int FlagSet::parseOne(const std::vector<std::string>& args, size_t& pos) {
  if (pos >= args.size()) return 0;
  const std::string& s = args[pos];
  if (s.size() < 2 || s[0] != '-') return 0;  // a bare argument or a lone "-"
  size_t dashes = 1;
  if (s[1] == '-') {
    dashes = 2;
    if (s.size() == 2) {  // "--" ends the flags and is consumed
      ++pos;
      return 0;
    }
  }
  std::string name = s.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    errText_ = Sprintf("bad flag syntax: %s", s);
    return -1;
  }
  ++pos;

  bool hasValue = false;
  std::string value;
  if (size_t eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
    hasValue = true;
  }

  auto it = flags_.find(name);
  if (it == flags_.end()) {
    if (name == "help" || name == "h") return -2;
    errText_ = Sprintf("flag provided but not defined: -%s", name);
    return -1;
  }
  Flag& f = it->second;
  if (f.isBool) {
    if (!hasValue) {
      *f.boolean = true;
      return 1;
    }
    bool b = false;
    if (!ParseBoolText(value, &b)) {
      errText_ = Sprintf("invalid boolean value %q for -%s: parse error", value, name);
      return -1;
    }
    *f.boolean = b;
    return 1;
  }
  if (!hasValue) {
    if (pos >= args.size()) {
      errText_ = Sprintf("flag needs an argument: -%s", name);
      return -1;
    }
    value = args[pos++];  // the next argument is the value, whatever it looks like
  }
  *f.str = value;
  return 1;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args, Out& err) {
  size_t pos = 0;
  rest_.clear();
  for (;;) {
    int r = parseOne(args, pos);
    if (r == 1) continue;
    if (r == 0) break;
    if (r == -2) {
      PrintUsage(err);
      return Outcome::Help;
    }
    err << errText_ << "\n";
    PrintUsage(err);
    return Outcome::Error;
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(pos), args.end());
  return Outcome::Ok;
}

void FlagSet::PrintUsage(Out& err) const {
  err << "Usage of " << name_ << ":\n";
  PrintDefaults(err);
}

void FlagSet::PrintDefaults(Out& err) const {
  for (const auto& [name, f] : flags_) {
    std::string line = "  -" + name;
    if (!f.isBool) line += " string";
    // A one-letter on/off flag keeps its help on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string help = f.help;
    for (size_t i = 0; (i = help.find('\n', i)) != std::string::npos; i += 6) help.replace(i, 1, "\n    \t");
    line += help;
    bool zero = f.isBool ? f.defText == "false" : f.defText.empty();
    if (!zero) line += f.isBool ? Sprintf(" (default %s)", f.defText) : Sprintf(" (default %q)", f.defText);
    err << line << "\n";
  }
}

}  // namespace tvx
