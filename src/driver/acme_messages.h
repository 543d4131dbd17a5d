// ACME's error and warning messages, read from what it prints, and shown
// again at the source lines the assembler lines came from.
//
// ACME writes one message a line on its standard error:
//   Error - File game.asm, line 12 (Zone <untitled>): Value not defined (x).
//   Warning - File game.asm, line 40 (Macro m): ...called from here.
//   Serious error - File game.asm, line 3 (Zone <untitled>): !serious: boom
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/pipeline.h"
#include "util/out.h"

namespace tvx {

struct AcmeMessage {
  bool isError = false;  // "Error" and "Serious error"; false for "Warning"
  std::string file;      // the file as ACME names it
  int line = 0;
  std::string text;      // the message itself
};

// The messages in ACME's output; other lines are skipped.
std::vector<AcmeMessage> ParseAcmeMessages(std::string_view output);

// Whether the message is a branch whose target is out of reach.
bool IsBranchOutOfRange(const AcmeMessage& m);

// Prints each message about a line of asmFile that has a source line as
// "FILE:LINE: error: MESSAGE" (or "warning:") with the source line's text
// beneath; a branch out of range adds a hint, and so does a name ACME does
// not know that is near a defined one. Repeated messages (ACME
// repeats warnings on every pass) are shown once.
void ReportAcmeMessages(const std::vector<AcmeMessage>& messages, const std::string& asmFile,
                        const CompiledProgram& prog, Out& err);

// When every error is a branch out of range in the code of an IF, WHILE,
// FOR or CASE statement that is not yet built in long-jump form: the
// statements to rebuild (line indexes, the SWITCH for a CASE), in order of
// the messages. Otherwise nothing.
std::vector<int32_t> LongJumpRepairs(const std::vector<AcmeMessage>& messages, const std::string& asmFile,
                                     const CompiledProgram& prog);

// The source lines whose short branches the optimizer guessed in reach
// (prog.guessedBranches) and the assembler found out of reach, not yet in
// prog.countedBranches: the lines to build again with proven branches only.
std::vector<int32_t> GuessedBranchRepairs(const std::vector<AcmeMessage>& messages, const std::string& asmFile,
                                          const CompiledProgram& prog);

}  // namespace tvx
