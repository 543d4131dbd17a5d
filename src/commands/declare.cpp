// BYTE and WORD: declarations of variables, constants, absolutes, and (WORD
// only) pointers to constant strings and to labels. Their parse enters the
// symbol; they generate no code.
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/context.h"

namespace tvx {
namespace {

template <VarKind kKind>
Result<NoRecord> ParseDeclare(const SplitLine& p, CompilerContext& ctx) {
  const char* keyword = kKind == kVarByte ? "BYTE" : "WORD";
  const Line& line = p.line;
  ScopeList scope = ctx.CurrentScope();
  std::string scopeName = ctx.functions.CurrentFunction();
  ConstLookup lookup = ctx.symbols.ConstantLookupFunc(scope);
  const uint32_t maxValue = kKind == kVarByte ? 255 : 65535;
  const char* range = kKind == kVarByte ? "(0-255)" : "(0-65535)";
  auto wrap = [&](Status st) -> Result<NoRecord> {
    if (!st) return Wrapf(st.error(), "%s: %w", keyword);
    return NoRecord{};
  };

  switch (p.size()) {
    case 2:
      if (!ValidateIdentifier(p[1])) return Errorf("%s: invalid identifier %q", keyword, p[1]);
      return wrap(ctx.symbols.AddVar(p[1], scopeName, kKind, 0, line));
    case 4: {
      const std::string_view name = p[1], op = p[2], val = p[3];
      if (!ValidateIdentifier(name)) return Errorf("%s: invalid identifier %q", keyword, name);
      if (kKind == kVarWord && IsStringLiteral(val)) {
        if (op != "=") return Errorf("WORD: expected '=' when assigning string pointer, got %q", op);
        std::string label = ctx.generalStack.Push();
        ctx.constStrHandler.AddConstStr(label, std::string(val), false, ctx.pragmaSets.Set(line.pragmaSetIndex));
        return wrap(ctx.symbols.AddLabel(name, scopeName, label, line));
      }
      if (kKind == kVarWord && StartsWith(val, "@")) {
        if (op != "=") return Errorf("WORD: expected '=' when assigning label reference, got %q", op);
        std::string_view target = val.substr(1);
        if (!ValidateIdentifier(target)) return Errorf("WORD: invalid label identifier %q", target);
        Symbol* s = ctx.symbols.Lookup(target, scope);
        return wrap(ctx.symbols.AddLabel(name, scopeName, s ? s->FullName() : std::string(target), line));
      }
      auto v = EvaluateExpression(val, lookup);
      if (!v) return Wrapf(v.error(), "%s: invalid value %q: %w", keyword, val);
      if (op == "=") {
        if (*v < 0 || *v > maxValue) return Errorf("%s: init value %d out of range %s", keyword, *v, range);
        return wrap(ctx.symbols.AddVar(name, scopeName, kKind, static_cast<uint16_t>(*v), line));
      }
      if (op == "@") {
        if (*v < 0 || *v > 65535) return Errorf("%s: absolute address $%X out of range", keyword, *v);
        return wrap(ctx.symbols.AddAbsolute(name, scopeName, kKind, static_cast<uint16_t>(*v), line));
      }
      return Errorf("%s: expected '=' or '@', got %q", keyword, op);
    }
    case 5: {
      if (ToUpper(p[1]) != "CONST") return Errorf("%s: expected CONST keyword, got %q", keyword, p[1]);
      if (p[3] != "=") return Errorf("%s: expected '=', got %q", keyword, p[3]);
      if (!ValidateIdentifier(p[2])) return Errorf("%s: invalid identifier %q", keyword, p[2]);
      auto v = EvaluateExpression(p[4], lookup);
      if (!v) return Wrapf(v.error(), "%s: invalid value %q: %w", keyword, p[4]);
      if (*v < 0 || *v > maxValue) return Errorf("%s: const value %d out of range %s", keyword, *v, range);
      return wrap(ctx.symbols.AddConst(p[2], scopeName, kKind, static_cast<uint16_t>(*v), line));
    }
    default:
      return Errorf("%s: wrong number of parameters (%d)", keyword, p.size());
  }
}

}  // namespace

Statement ByteStatement() {
  return MakeStatement<ParseDeclare<kVarByte>, GenerateNothing>({.name = "BYTE", .keywords = {"BYTE"}});
}
Statement WordStatement() {
  return MakeStatement<ParseDeclare<kVarWord>, GenerateNothing>({.name = "WORD", .keywords = {"WORD"}});
}

}  // namespace tvx
