#include "compiler/funchandler.h"

namespace tvx {

const FuncDecl* FunctionHandler::findFunc(const std::string& name) const {
  auto it = funcIndex_.find(name);
  return it == funcIndex_.end() ? nullptr : &functions_[it->second];
}

void FunctionHandler::RecordAbsoluteVar(const std::string& funcName, uint16_t addr, bool isWord) {
  if (funcName.empty()) return;
  auto& set = absoluteAddrs_[funcName];
  set.insert(addr);
  if (isWord) set.insert(static_cast<uint16_t>(addr + 1));
}

std::vector<std::string> FunctionHandler::GroupMembers(const std::string& name) const {
  auto it = funcToGroup_.find(name);
  if (it == funcToGroup_.end()) return {name};
  return it->second->Names;
}

std::vector<std::string> FunctionHandler::Callees(const std::string& name) const {
  auto it = callGraph_.find(name);
  return it == callGraph_.end() ? std::vector<std::string>{} : it->second;
}

std::set<uint16_t> FunctionHandler::AbsoluteAddresses(const std::string& name) const {
  auto it = absoluteAddrs_.find(name);
  return it == absoluteAddrs_.end() ? std::set<uint16_t>{} : it->second;
}

}  // namespace tvx
