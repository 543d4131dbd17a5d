// The statements, one function each making its description and its
// parse/generate pair; register.cpp registers them in order.
#pragma once

#include "compiler/statement.h"

namespace tvx {

Statement ByteStatement();
Statement WordStatement();
// This and the next four also take "target = a op b" with spaces around the operator; the fourth
// token tells them apart, so "c = b - c" is a SUBTRACT.
Statement AddStatement();
Statement AndStatement();
Statement OrStatement();
Statement XorStatement();
Statement SubtractStatement();
Statement LetStatement();
Statement IfStatement();
Statement ElseStatement();
Statement EndIfStatement();
Statement WhileStatement();
Statement BreakStatement();
Statement WendStatement();
Statement FuncStatement();
// Without the CALL keyword, a line matches only when its first token, whole or up to a '(', names
// a function declared earlier.
Statement CallStatement();
Statement FendStatement();
Statement IncStatement();
Statement DecStatement();
Statement GotoStatement();
Statement LabelStatement();
Statement OriginStatement();
Statement PointerStatement();
Statement PeekStatement();
Statement PeekWStatement();
Statement PokeStatement();
Statement PokeWStatement();
Statement SubEndStatement();
Statement GosubStatement();
Statement ForStatement();
Statement NextStatement();
Statement SwitchStatement();
Statement CaseStatement();
Statement DefaultStatement();
Statement EndSwitchStatement();
Statement MacroStatement();
Statement ShiftLStatement();
Statement ShiftRStatement();

}  // namespace tvx
