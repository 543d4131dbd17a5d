#include "compiler/command.h"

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

Command* CommandRegistry::Find(const Line& line, const std::vector<std::string_view>& params) const {
  const uint64_t count = ParamCount(params.size());
  for (size_t i = 0; i < commands_.size(); ++i) {
    const CommandShape& shape = shapes_[i];
    if ((shape.paramCounts & count) == 0) continue;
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
