// Factories of the statement handlers, one per statement type.
#pragma once

#include <memory>

#include "compiler/command.h"
#include "compiler/funchandler.h"

namespace tvx {

std::unique_ptr<Command> NewByteCommand();
std::unique_ptr<Command> NewWordCommand();
std::unique_ptr<Command> NewAddCommand();
std::unique_ptr<Command> NewAndCommand();
std::unique_ptr<Command> NewOrCommand();
std::unique_ptr<Command> NewXorCommand();
std::unique_ptr<Command> NewSubtractCommand();
std::unique_ptr<Command> NewLetCommand();
std::unique_ptr<Command> NewIfCommand();
std::unique_ptr<Command> NewElseCommand();
std::unique_ptr<Command> NewEndIfCommand();
std::unique_ptr<Command> NewWhileCommand();
std::unique_ptr<Command> NewBreakCommand();
std::unique_ptr<Command> NewWendCommand();
std::unique_ptr<Command> NewFuncCommand();
std::unique_ptr<Command> NewCallCommand(FunctionHandler& funcHandler);
std::unique_ptr<Command> NewFendCommand();
std::unique_ptr<Command> NewIncrCommand();
std::unique_ptr<Command> NewDecrCommand();
std::unique_ptr<Command> NewGotoCommand();
std::unique_ptr<Command> NewLabelCommand();
std::unique_ptr<Command> NewOriginCommand();
std::unique_ptr<Command> NewPointerCommand();
std::unique_ptr<Command> NewPeekCommand();
std::unique_ptr<Command> NewPeekWCommand();
std::unique_ptr<Command> NewPokeCommand();
std::unique_ptr<Command> NewPokeWCommand();
std::unique_ptr<Command> NewSubEndCommand();
std::unique_ptr<Command> NewGosubCommand();
std::unique_ptr<Command> NewForCommand();
std::unique_ptr<Command> NewNextCommand();
std::unique_ptr<Command> NewSwitchCommand();
std::unique_ptr<Command> NewCaseCommand();
std::unique_ptr<Command> NewDefaultCommand();
std::unique_ptr<Command> NewEndSwitchCommand();
std::unique_ptr<Command> NewMacroCommand();
std::unique_ptr<Command> NewShiftLCommand();
std::unique_ptr<Command> NewShiftRCommand();

}  // namespace tvx
