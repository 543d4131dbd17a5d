#include "compiler/funchandler.h"

namespace tvx {

const FuncDecl* FunctionHandler::findFunc(const std::string& name) const {
  for (const auto& f : functions_) {
    if (f.Name == name) return &f;
  }
  return nullptr;
}

void FunctionHandler::RecordAbsoluteVar(const std::string& funcName, uint16_t addr, bool isWord) {
  if (funcName.empty()) return;
  auto& set = absoluteAddrs_[funcName];
  set.insert(addr);
  if (isWord) set.insert(static_cast<uint16_t>(addr + 1));
}

}  // namespace tvx
