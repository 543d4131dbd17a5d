// The flag sets of the tevix subcommands, read by the shared parser of
// util/flags.h.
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

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args, Out& err) {
  std::vector<FlagSpec> table;
  for (const auto& [name, f] : flags_) {
    table.push_back(FlagSpec{name, {}, f.isBool ? FlagKind::Switch : FlagKind::Value, f.help, ""});
  }
  // After the defined flags: a defined -h is an ordinary flag.
  table.push_back(FlagSpec{"help", {"h"}, FlagKind::Help, "", ""});

  ParsedFlags parsed = ParseFlags(table, FlagRules{}, args);
  rest_.clear();
  for (const FlagItem& item : parsed.items) {
    if (item.flag == nullptr) {
      rest_.push_back(item.value);
      continue;
    }
    Flag& f = flags_.at(item.flag->name);
    if (f.isBool) {
      *f.boolean = item.on;
    } else {
      *f.str = item.value;
    }
  }
  if (parsed.error) {
    const FlagError& e = *parsed.error;
    switch (e.kind) {
      case FlagErrorKind::BadSyntax: errText_ = Sprintf("bad flag syntax: %s", e.arg); break;
      case FlagErrorKind::MissingValue: errText_ = Sprintf("flag needs an argument: -%s", e.name); break;
      case FlagErrorKind::BadSwitchText:
        errText_ = Sprintf("invalid boolean value %q for -%s: parse error", e.value, e.name);
        break;
      case FlagErrorKind::Unknown:
      case FlagErrorKind::UnexpectedValue:  // never: switches take true and false here
        errText_ = Sprintf("flag provided but not defined: -%s", e.name);
        break;
    }
    rest_.clear();
    err << errText_ << "\n";
    PrintUsage(err);
    return Outcome::Error;
  }
  if (parsed.help) {
    rest_.clear();
    PrintUsage(err);
    return Outcome::Help;
  }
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
