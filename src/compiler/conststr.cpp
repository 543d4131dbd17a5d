#include "compiler/conststr.h"

namespace tvx {

std::string ConstantStringHandler::AddConstStr(const std::string& label, const std::string& value,
                                               bool compressable, const PragmaSet& pragmas) {
  auto p = pragmas.m.find("_P_USE_CBM_STRINGS");
  bool cbm = p != pragmas.m.end() && !p->second.empty() && p->second != "0";
  if (compressable) {
    auto it = compressMap_.find(value);
    if (it != compressMap_.end()) return it->second;
  }
  strings_.push_back(ConstantString{label, value, compressable, cbm});
  if (compressable) compressMap_[value] = label;
  return label;
}

std::vector<std::string> ConstantStringHandler::GenerateConstStrDecls() const {
  std::vector<std::string> out;
  out.reserve(strings_.size() * 3);
  for (const auto& s : strings_) {
    out.push_back(s.label);
    out.push_back((s.useCBMStrings ? " !pet " : " !raw ") + s.value);
    out.push_back(" !8 0");
  }
  return out;
}

}  // namespace tvx
