// Hints for ACME's messages about names: a name ACME reports undefined
// ("Value not defined (lopp).") gets the nearest name the program defines
// for the assembler, as the compiler's own messages do for variables.
//
// What ACME can resolve is what the assembler file defines, so the names
// come from there: the labels of LABEL statements, functions, variables and
// constants, the labels of ASM blocks and those the libraries define. Names
// the compiler makes up for its own code (they appear in no source line) are
// never offered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/acme_messages.h"
#include "driver/pipeline.h"

namespace tvx {

// The name in an "undefined" message of ACME, or "" for any other message.
std::string_view UndefinedName(const AcmeMessage& m);

// The global names the assembler text defines: labels (an indented one as
// well, when it is no mnemonic), "name = value" and "!addr name = value",
// each once, in the order of the text. Local labels (".x", "@x") are left
// out.
std::vector<std::string> AssemblerDefinedNames(std::string_view asmText);

// The hints for the messages of one assembly of a compiled program. The
// names are gathered at the first message that needs them.
class AcmeNameHints {
 public:
  explicit AcmeNameHints(const CompiledProgram& prog) : prog_(prog) {}

  // "did you mean NAME?" for an undefined name near a defined one; "" when
  // the message is about something else or no name is near.
  std::string For(const AcmeMessage& m);

 private:
  const CompiledProgram& prog_;
  std::optional<std::vector<std::string>> names_;
};

}  // namespace tvx
