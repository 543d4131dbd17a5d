// Lines of ASM blocks. Takes one assembler line as written; gives its output
// lines: the line with each |name| replaced by the symbol's assembler name,
// or, for a |@macro(args)| call, the SCRIPT MACRO's output between comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/asmlines.h"
#include "compiler/context.h"
#include "util/result.h"

namespace tvx {

class AsmLineExpander {
 public:
  // Appends the output of the line `text` to out. Names are looked up in the
  // context's current scope.
  Status Expand(std::string_view text, CompilerContext& ctx, AsmLines& out);

 private:
  // Kept between lines for their buffers.
  std::vector<size_t> pipes_;
  std::string expanded_;
};

// Position of the first '|' at or after `start` outside quoted strings, or -1.
int FindPipeOutsideStrings(std::string_view text, size_t start);
// Position of the first ';' outside quoted strings, or -1.
int FindCommentOutsideStrings(std::string_view text);

}  // namespace tvx
