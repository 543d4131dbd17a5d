// Arithmetic statements not built yet.
#include "commands/commands.h"
#include "commands/pending.h"

namespace tvx {
std::unique_ptr<Command> NewAddCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewAndCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewOrCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewXorCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewSubtractCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewIncrCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewDecrCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewShiftLCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewShiftRCommand() { return NewPendingCommand(); }
}  // namespace tvx
