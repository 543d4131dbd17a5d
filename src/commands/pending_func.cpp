// Function statements not built yet.
#include "commands/commands.h"
#include "commands/pending.h"

namespace tvx {
std::unique_ptr<Command> NewFuncCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewCallCommand(FunctionHandler&) { return NewPendingCommand(); }
std::unique_ptr<Command> NewFendCommand() { return NewPendingCommand(); }
}  // namespace tvx
