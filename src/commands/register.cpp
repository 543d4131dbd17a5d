/*
 * Fills the compiler's registry by calling each statement maker once, in list order, and
 * registering what it returns.
 */
#include "commands/register.h"

#include "commands/commands.h"

namespace tvx {

Status RegisterCommands(Compiler& compiler) {
  StatementRegistry& r = compiler.Registry();
  for (Statement (*make)() : {
           // List order settles overlapping forms: "byte = 5" is also shaped like an assignment,
           // and ByteStatement takes it by standing before LetStatement.
           ByteStatement,     WordStatement,      AddStatement,     AndStatement,      OrStatement,
           XorStatement,      SubtractStatement,  LetStatement,     IfStatement,       ElseStatement,
           EndIfStatement,    WhileStatement,     BreakStatement,   WendStatement,     FuncStatement,
           CallStatement,     FendStatement,      IncStatement,     DecStatement,      GotoStatement,
           LabelStatement,    OriginStatement,    PointerStatement, PeekStatement,     PeekWStatement,
           PokeStatement,     PokeWStatement,     SubEndStatement,  GosubStatement,    ForStatement,
           NextStatement,     SwitchStatement,    CaseStatement,    DefaultStatement,  EndSwitchStatement,
           MacroStatement,    ShiftLStatement,    ShiftRStatement,
       }) {
    // The first refusal ends the loop, with the earlier statements already registered.
    TVX_RETURN_IF_ERROR(r.Register(make()));
  }
  return Ok();
}

}  // namespace tvx
