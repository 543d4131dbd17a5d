#include "compiler/command.h"

#include "util/strings.h"

namespace tvx {

Command* CommandRegistry::Find(const Line& line, const std::vector<std::string>& params) const {
  const uint64_t count = ParamCount(params.size());
  for (size_t i = 0; i < commands_.size(); ++i) {
    const CommandShape& shape = shapes_[i];
    if ((shape.paramCounts & count) == 0) continue;
    if (!shape.keywords.empty()) {
      if (params.empty()) continue;
      bool match = false;
      for (const char* k : shape.keywords) {
        if (EqualFold(params[0], k)) {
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
