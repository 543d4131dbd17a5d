// BYTE and WORD: declarations of variables, constants, absolutes, and (WORD
// only) pointers to constant strings and to labels. They generate no code.
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/context.h"

namespace tvx {
namespace {

class DeclareCommand : public Command {
 public:
  explicit DeclareCommand(VarKind kind) : kind_(kind), keyword_(kind == VarByte ? "BYTE" : "WORD") {}

  bool WillHandle(const Line& line) override { return FirstWordIs(line, {keyword_}); }
  CommandShape Shape() const override { return {kAnyParamCount, {keyword_}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    varName_.clear();
    value_ = 0;
    isConst_ = false;
    isAbs_ = false;
    const auto& p = SplitOrEmpty(line);
    if (p.empty()) {
      auto params = ParseParams(line.Text);
      if (!params) return params.error();
    }
    ScopeList scope = ctx.CurrentScope();
    std::string scopeName = ctx.Functions.CurrentFunction();
    ConstLookup lookup = ctx.Symbols.ConstantLookupFunc(scope);
    const uint32_t maxValue = kind_ == VarByte ? 255 : 65535;
    const char* range = kind_ == VarByte ? "(0-255)" : "(0-65535)";
    auto wrap = [&](Status st) -> Status {
      if (!st) return Wrapf(st.error(), "%s: %w", keyword_);
      return st;
    };

    switch (p.size()) {
      case 2:
        if (!ValidateIdentifier(p[1])) return Errorf("%s: invalid identifier %q", keyword_, p[1]);
        varName_ = p[1];
        return wrap(ctx.Symbols.AddVar(p[1], scopeName, kind_, 0, line));
      case 4: {
        const std::string_view name = p[1], op = p[2], val = p[3];
        if (!ValidateIdentifier(name)) return Errorf("%s: invalid identifier %q", keyword_, name);
        varName_ = name;
        if (kind_ == VarWord && IsStringLiteral(val)) {
          if (op != "=") return Errorf("WORD: expected '=' when assigning string pointer, got %q", op);
          std::string label = ctx.GeneralStack.Push();
          ctx.ConstStrHandler.AddConstStr(label, std::string(val), false, ctx.PragmaSets.Set(line.PragmaSetIndex));
          return wrap(ctx.Symbols.AddLabel(name, scopeName, label, line));
        }
        if (kind_ == VarWord && StartsWith(val, "@")) {
          if (op != "=") return Errorf("WORD: expected '=' when assigning label reference, got %q", op);
          std::string_view target = val.substr(1);
          if (!ValidateIdentifier(target)) return Errorf("WORD: invalid label identifier %q", target);
          Symbol* s = ctx.Symbols.Lookup(target, scope);
          return wrap(ctx.Symbols.AddLabel(name, scopeName, s ? s->FullName() : std::string(target), line));
        }
        auto v = EvaluateExpression(val, lookup);
        if (!v) return Wrapf(v.error(), "%s: invalid value %q: %w", keyword_, val);
        if (op == "=") {
          if (*v < 0 || *v > maxValue) return Errorf("%s: init value %d out of range %s", keyword_, *v, range);
          value_ = static_cast<uint16_t>(*v);
          return wrap(ctx.Symbols.AddVar(name, scopeName, kind_, value_, line));
        }
        if (op == "@") {
          if (*v < 0 || *v > 65535) return Errorf("%s: absolute address $%X out of range", keyword_, *v);
          value_ = static_cast<uint16_t>(*v);
          isAbs_ = true;
          return wrap(ctx.Symbols.AddAbsolute(name, scopeName, kind_, value_, line));
        }
        return Errorf("%s: expected '=' or '@', got %q", keyword_, op);
      }
      case 5: {
        if (ToUpper(p[1]) != "CONST") return Errorf("%s: expected CONST keyword, got %q", keyword_, p[1]);
        if (p[3] != "=") return Errorf("%s: expected '=', got %q", keyword_, p[3]);
        if (!ValidateIdentifier(p[2])) return Errorf("%s: invalid identifier %q", keyword_, p[2]);
        varName_ = p[2];
        auto v = EvaluateExpression(p[4], lookup);
        if (!v) return Wrapf(v.error(), "%s: invalid value %q: %w", keyword_, p[4]);
        if (*v < 0 || *v > maxValue) return Errorf("%s: const value %d out of range %s", keyword_, *v, range);
        value_ = static_cast<uint16_t>(*v);
        isConst_ = true;
        return wrap(ctx.Symbols.AddConst(p[2], scopeName, kind_, value_, line));
      }
      default:
        return Errorf("%s: wrong number of parameters (%d)", keyword_, p.size());
    }
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override { return std::vector<std::string>{}; }

 private:
  VarKind kind_;
  const char* keyword_;
  std::string varName_;
  uint16_t value_ = 0;
  bool isConst_ = false;
  bool isAbs_ = false;
};

}  // namespace

std::unique_ptr<Command> NewByteCommand() { return std::make_unique<DeclareCommand>(VarByte); }
std::unique_ptr<Command> NewWordCommand() { return std::make_unique<DeclareCommand>(VarWord); }

}  // namespace tvx
