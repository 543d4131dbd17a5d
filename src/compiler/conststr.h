// The pool of string literals written, zero-terminated, after the variables.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "preproc/pragma.h"

namespace tvx {

struct ConstantString {
  std::string label;
  std::string value;  // the literal as written, quotes included
  bool compressable = false;
  bool useCBMStrings = false;
};

class ConstantStringHandler {
 public:
  // Adds a string (or finds a shareable one with the same text) and returns
  // the label under which the code addresses it.
  std::string AddConstStr(const std::string& label, const std::string& value, bool compressable,
                          const PragmaSet& pragmas);
  std::vector<std::string> GenerateConstStrDecls() const;
  const std::vector<ConstantString>& Strings() const { return strings_; }
  bool Empty() const { return strings_.empty(); }
  size_t Size() const { return strings_.size(); }

 private:
  std::vector<ConstantString> strings_;
  std::map<std::string, std::string> compressMap_;
};

}  // namespace tvx
