// Memory-access and subroutine statements not built yet.
#include "commands/commands.h"
#include "commands/pending.h"

namespace tvx {
std::unique_ptr<Command> NewPointerCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewPeekCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewPeekWCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewPokeCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewPokeWCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewSubEndCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewGosubCommand() { return NewPendingCommand(); }
}  // namespace tvx
