#include "compiler/funchandler.h"

namespace tvx {

const FuncDecl* FunctionHandler::FindFunc(const std::string& name) const {
  auto it = funcIndex_.find(name);
  return it == funcIndex_.end() ? nullptr : &functions_[it->second];
}

std::map<std::string, std::set<uint16_t>> FunctionHandler::AllAbsoluteAddresses() const {
  std::map<std::string, std::set<uint16_t>> out;
  auto add = [&](const std::string& func, const Symbol& s) {
    auto& set = out[func];
    set.insert(s.absAddr);
    if (s.IsWord()) set.insert(static_cast<uint16_t>(s.absAddr + 1));
  };
  // Parameters (global absolutes among them) and the function's own locals.
  for (const FuncDecl& f : functions_) {
    for (const FuncParam& p : f.params) {
      if (p.sym->IsAbsolute()) add(f.name, *p.sym);
    }
  }
  for (const auto& s : symTable_.Symbols()) {
    if (s->IsAbsolute() && !s->scope.empty()) add(s->scope, *s);
  }
  return out;
}

std::vector<std::string> FunctionHandler::GroupMembers(const std::string& name) const {
  auto it = funcToGroup_.find(name);
  if (it == funcToGroup_.end()) return {name};
  return it->second->names;
}

std::vector<std::string> FunctionHandler::Callees(const std::string& name) const {
  auto it = callGraph_.find(name);
  return it == callGraph_.end() ? std::vector<std::string>{} : it->second;
}

std::set<uint16_t> FunctionHandler::AbsoluteAddresses(const std::string& name) const {
  auto all = AllAbsoluteAddresses();
  auto it = all.find(name);
  return it == all.end() ? std::set<uint16_t>{} : it->second;
}

}  // namespace tvx
