// The flag sets of the tevix subcommands (build, compile), read by the
// parser of util/flags.h under its default rules.
//
// It follows the usual conventions of such tools: `-name` and `--name` are
// the same flag; a value follows as `-name value` or `-name=value`; an on/off
// flag is set by `-name` alone (or `-name=true` / `-name=false`) and never
// takes the next argument; `--` ends the flags, and so do a lone `-` and the
// first argument that does not begin with `-`.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/flags.h"
#include "util/out.h"

namespace tvx {

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  // Defines a flag. The returned pointer stays valid for the set's lifetime.
  std::string* String(const std::string& name, const std::string& def, const std::string& help);
  bool* Bool(const std::string& name, bool def, const std::string& help);

  enum class Outcome {
    Ok,     // all flags parsed; Args() holds the rest
    Help,   // -h / -help asked for the flag list (already printed): exit 0
    Error,  // diagnostic and flag list printed: exit 2
  };

  // Parses args (without the subcommand word). Diagnostics and the flag list
  // go to err.
  Outcome Parse(const std::vector<std::string>& args, Out& err);

  // The arguments left after the flags.
  const std::vector<std::string>& Args() const { return rest_; }

  // Writes "Usage of NAME:" and the flag list.
  void PrintUsage(Out& err) const;
  // Writes the flag list alone, one flag after the other in name order.
  void PrintDefaults(Out& err) const;

  const std::string& Name() const { return name_; }

 private:
  struct Flag {
    bool isBool = false;
    std::string help;
    std::string defText;  // default value as text
    std::string* str = nullptr;
    bool* boolean = nullptr;
  };

  std::string name_;
  std::map<std::string, Flag> flags_;  // ordered: the list prints by name
  std::vector<std::unique_ptr<std::string>> strings_;
  std::vector<std::unique_ptr<bool>> bools_;
  std::vector<std::string> rest_;
  std::string errText_;
};

}  // namespace tvx
