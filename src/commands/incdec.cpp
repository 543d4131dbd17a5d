// INC and DEC: add or subtract one in place, for a byte or word variable
// (INC x, INCREMENT x, x++) or a byte at a fixed address (INC $D020).
#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/name_hints.h"
#include "util/format.h"

namespace tvx {
namespace {

class IncDecCommand : public Command {
 public:
  explicit IncDecCommand(bool increment)
      : inc_(increment),
        name_(increment ? "INC" : "DEC"),
        longName_(increment ? "INCREMENT" : "DECREMENT"),
        postfix_(increment ? "++" : "--") {}

  CommandShape Shape() const override { return {ParamCount(1) | ParamCount(2), {}}; }

  bool WillHandle(const Line& line) override {
    const auto& p = SplitOrEmpty(line);
    if (p.empty()) return false;
    std::string first = ToUpper(p[0]);
    if ((first == name_ || first == longName_) && p.size() == 2) return true;
    return p.size() == 1 && EndsWith(p[0], postfix_);
  }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    varName_.clear();
    varKind_ = VarByte;
    isAbsolute_ = false;
    absAddr_ = 0;
    auto params = ParseParams(line.Text);
    if (!params) return params.error();
    const auto& p = *params;
    ScopeList scope = ctx.CurrentScope();

    std::string target;
    bool keyword = false;
    std::string first = p.empty() ? std::string() : ToUpper(p[0]);
    if (first == name_ || first == longName_) {
      if (p.size() != 2) return Errorf("%s: wrong number of parameters", name_);
      target = p[1];
      keyword = true;
    } else {
      if (p.empty() || !EndsWith(p[0], postfix_)) return Errorf("%s: unrecognized syntax", name_);
      if (p.size() != 1) return Errorf("%s: wrong number of parameters", name_);
      target = p[0].substr(0, p[0].size() - 2);
    }

    if (Symbol* s = ctx.Symbols.Lookup(target, scope)) {
      if (s->IsConst()) {
        return Errorf("%s: cannot %s constant %q", name_, inc_ ? "increment" : "decrement", target);
      }
      varName_ = s->FullName();
      varKind_ = s->GetVarKind();
      return Ok();
    }
    if (!keyword) return WithNameHint(Errorf("%s: unknown variable %q", name_, target), target, line, ctx);
    auto v = EvaluateExpression(target, ctx.Symbols.ConstantLookupFunc(scope));
    if (!v) return Wrapf(v.error(), "%s: expected variable or absolute address, got %q: %w", name_, target);
    if (*v < 0 || *v > 65535) return Errorf("%s: address %d out of range (0-65535)", name_, *v);
    isAbsolute_ = true;
    absAddr_ = static_cast<uint16_t>(*v);
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    const char* mn = inc_ ? "inc" : "dec";
    if (isAbsolute_) return std::vector<std::string>{Sprintf("\t%s $%04x", mn, absAddr_)};
    if (varKind_ == VarByte) return std::vector<std::string>{Sprintf("\t%s %s", mn, varName_)};
    std::string l = ctx.GeneralStack.Push();
    if (inc_) {
      // The high byte steps when the low byte wraps to zero.
      return std::vector<std::string>{Sprintf("\tinc %s", varName_), Sprintf("\tbne %s", l),
                                      Sprintf("\tinc %s+1", varName_), l};
    }
    // The high byte steps when the low byte is zero before it is decremented.
    return std::vector<std::string>{Sprintf("\tlda %s", varName_), Sprintf("\tbne %s", l),
                                    Sprintf("\tdec %s+1", varName_), l, Sprintf("\tdec %s", varName_)};
  }

 private:
  bool inc_;
  std::string name_, longName_, postfix_;
  std::string varName_;
  VarKind varKind_ = VarByte;
  bool isAbsolute_ = false;
  uint16_t absAddr_ = 0;
};

class IncrCommand : public IncDecCommand {
 public:
  IncrCommand() : IncDecCommand(true) {}
};
class DecrCommand : public IncDecCommand {
 public:
  DecrCommand() : IncDecCommand(false) {}
};

}  // namespace

std::unique_ptr<Command> NewIncrCommand() { return std::make_unique<IncrCommand>(); }
std::unique_ptr<Command> NewDecrCommand() { return std::make_unique<DecrCommand>(); }

}  // namespace tvx
