#include "commands/register.h"

#include "commands/commands.h"

namespace tvx {

void RegisterCommands(Compiler& compiler) {
  CommandRegistry& r = compiler.Registry();
  r.Register(NewByteCommand());
  r.Register(NewWordCommand());
  r.Register(NewAddCommand());
  r.Register(NewAndCommand());
  r.Register(NewOrCommand());
  r.Register(NewXorCommand());
  r.Register(NewSubtractCommand());
  r.Register(NewLetCommand());
  r.Register(NewIfCommand());
  r.Register(NewElseCommand());
  r.Register(NewEndIfCommand());
  r.Register(NewWhileCommand());
  r.Register(NewBreakCommand());
  r.Register(NewWendCommand());
  r.Register(NewFuncCommand());
  r.Register(NewCallCommand(compiler.Context().Functions));
  r.Register(NewFendCommand());
  r.Register(NewIncrCommand());
  r.Register(NewDecrCommand());
  r.Register(NewGotoCommand());
  r.Register(NewLabelCommand());
  r.Register(NewOriginCommand());
  r.Register(NewPointerCommand());
  r.Register(NewPeekCommand());
  r.Register(NewPeekWCommand());
  r.Register(NewPokeCommand());
  r.Register(NewPokeWCommand());
  r.Register(NewSubEndCommand());
  r.Register(NewGosubCommand());
  r.Register(NewForCommand());
  r.Register(NewNextCommand());
  r.Register(NewSwitchCommand());
  r.Register(NewCaseCommand());
  r.Register(NewDefaultCommand());
  r.Register(NewEndSwitchCommand());
  r.Register(NewMacroCommand());
  r.Register(NewShiftLCommand());
  r.Register(NewShiftRCommand());
}

}  // namespace tvx
