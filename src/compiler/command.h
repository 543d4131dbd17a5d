// The statement interface and the ordered registry of statement handlers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compiler/asmlines.h"
#include "preproc/line.h"
#include "util/result.h"

namespace tvx {

struct CompilerContext;

// One handler object per statement type. Generate is called only right
// after a successful Interpret of the same line, so a handler keeps the
// parsed line in its own fields between the two calls.
class Command {
 public:
  virtual ~Command() = default;
  // True if the handler takes this line; changes no state.
  virtual bool WillHandle(const Line& line) = 0;
  // Parses and checks the line and makes its changes to the context.
  virtual Status Interpret(const Line& line, CompilerContext& ctx) = 0;
  // The assembler lines of the line just interpreted.
  virtual Result<std::vector<std::string>> Generate(CompilerContext& ctx) = 0;
  // Generate, appending the lines to out; a handler of a frequent statement
  // overrides it to skip the intermediate vector.
  virtual Status GenerateInto(CompilerContext& ctx, AsmLines& out) {
    auto gen = Generate(ctx);
    if (!gen) return gen.error();
    out.Add(*gen);
    return Ok();
  }
};

class CommandRegistry {
 public:
  void Register(std::unique_ptr<Command> c) { commands_.push_back(std::move(c)); }
  const std::vector<std::unique_ptr<Command>>& Commands() const { return commands_; }

 private:
  std::vector<std::unique_ptr<Command>> commands_;
};

}  // namespace tvx
