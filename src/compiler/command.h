// The statement interface and the ordered registry of statement handlers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/asmlines.h"
#include "preproc/line.h"
#include "util/result.h"

namespace tvx {

struct CompilerContext;

// What a handler can take, known before it is asked: the driver offers a
// line only to the handlers whose shape fits it, in their order. Both parts
// must be necessary conditions of WillHandle.
struct CommandShape {
  // Bit n: lines split into n parameters (bit 63: 63 or more; bit 0 also
  // stands for a line whose split failed).
  uint64_t paramCounts = ~uint64_t{0};
  // When not empty, the first parameter must be one of these upper-case
  // words, in any case.
  std::vector<const char*> keywords;
};
inline constexpr uint64_t kAnyParamCount = ~uint64_t{0};
inline constexpr uint64_t ParamCount(size_t n) { return uint64_t{1} << (n < 63 ? n : 63); }

// One handler object per statement type. Generate is called only right
// after a successful Interpret of the same line, so a handler keeps the
// parsed line in its own fields between the two calls.
class Command {
 public:
  virtual ~Command() = default;
  // True if the handler takes this line; changes no state.
  virtual bool WillHandle(const Line& line) = 0;
  // The lines the handler may take (see CommandShape); any by default.
  virtual CommandShape Shape() const { return {}; }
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
  void Register(std::unique_ptr<Command> c);
  const std::vector<std::unique_ptr<Command>>& Commands() const { return commands_; }

  // The first handler, in the order registered, that takes the line whose
  // split is params (empty when the split failed); nullptr if none does.
  // The same handler as asking each in turn, but only those whose shape
  // fits are asked.
  Command* Find(const Line& line, const std::vector<std::string_view>& params) const;

 private:
  std::vector<std::unique_ptr<Command>> commands_;
  std::vector<CommandShape> shapes_;
  // Per parameter count (as ParamCount's bit), the handlers whose shape
  // takes it, in the order registered.
  std::array<std::vector<uint32_t>, 64> byCount_;
};

}  // namespace tvx
