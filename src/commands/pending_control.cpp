// Control-flow statements not built yet.
#include "commands/commands.h"
#include "commands/pending.h"

namespace tvx {
std::unique_ptr<Command> NewIfCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewElseCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewEndIfCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewWhileCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewBreakCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewWendCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewForCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewNextCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewSwitchCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewCaseCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewDefaultCommand() { return NewPendingCommand(); }
std::unique_ptr<Command> NewEndSwitchCommand() { return NewPendingCommand(); }
}  // namespace tvx
