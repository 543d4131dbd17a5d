// The macro statement is not built yet.
#include "commands/commands.h"
#include "commands/pending.h"

namespace tvx {
std::unique_ptr<Command> NewMacroCommand() { return NewPendingCommand(); }
}  // namespace tvx
