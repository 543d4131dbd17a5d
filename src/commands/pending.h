// A handler for a statement whose compiler is not built yet: it takes no
// line, so such lines are reported as unhandled.
#pragma once

#include <memory>

#include "compiler/command.h"

namespace tvx {

class PendingCommand : public Command {
 public:
  bool WillHandle(const Line&) override { return false; }
  Status Interpret(const Line&, CompilerContext&) override { return MakeError("statement not supported"); }
  Result<std::vector<std::string>> Generate(CompilerContext&) override { return std::vector<std::string>{}; }
};

inline std::unique_ptr<Command> NewPendingCommand() { return std::make_unique<PendingCommand>(); }

}  // namespace tvx
