#include "compiler/command.h"

#include <bit>

namespace tvx {
namespace {

// a equals the upper-case keyword k in any case. EqualFold would measure k
// on every call; this runs for most handlers on every line.
bool isKeyword(std::string_view a, const char* k) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (k[i] == '\0') return false;
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (k[i] != c) return false;
  }
  return k[i] == '\0';
}

}  // namespace

void CommandRegistry::Register(std::unique_ptr<Command> c) {
  const auto index = static_cast<uint32_t>(commands_.size());
  shapes_.push_back(c->Shape());
  commands_.push_back(std::move(c));
  for (size_t n = 0; n < byCount_.size(); ++n) {
    if ((shapes_.back().paramCounts & (uint64_t{1} << n)) != 0) byCount_[n].push_back(index);
  }
}

Command* CommandRegistry::Find(const Line& line, const std::vector<std::string_view>& params) const {
  const size_t bit = std::countr_zero(ParamCount(params.size()));
  for (uint32_t i : byCount_[bit]) {
    const CommandShape& shape = shapes_[i];
    if (!shape.keywords.empty()) {
      if (params.empty()) continue;
      bool match = false;
      for (const char* k : shape.keywords) {
        if (isKeyword(params[0], k)) {
          match = true;
          break;
        }
      }
      if (!match) continue;
    }
    if (commands_[i]->WillHandle(line)) return commands_[i].get();
  }
  return nullptr;
}

}  // namespace tvx
