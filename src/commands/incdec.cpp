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

// The spellings of one of the two statements.
struct IncDecWords {
  bool increment;
  const char* name;      // INC or DEC, as messages begin
  const char* longName;  // INCREMENT or DECREMENT
  const char* postfix;   // ++ or --
};

const IncDecWords kInc{true, "INC", "INCREMENT", "++"};
const IncDecWords kDec{false, "DEC", "DECREMENT", "--"};

// A variable, or a byte at a fixed address.
struct IncDecRecord {
  const IncDecWords* words;
  std::string varName;  // the variable's full name; empty for an address
  VarKind varKind = kVarByte;
  uint16_t absAddr = 0;
};

Result<IncDecRecord> ParseIncDec(const IncDecWords& w, const SplitLine& p, CompilerContext& ctx) {
  const char* name = w.name;
  ScopeList scope = ctx.CurrentScope();

  std::string target;
  bool keyword = false;
  std::string first = p.params.empty() ? std::string() : ToUpper(p[0]);
  if (first == w.name || first == w.longName) {
    if (p.size() != 2) return Errorf("%s: wrong number of parameters", name);
    target = p[1];
    keyword = true;
  } else {
    if (p.params.empty() || !EndsWith(p[0], w.postfix)) return Errorf("%s: unrecognized syntax", name);
    if (p.size() != 1) return Errorf("%s: wrong number of parameters", name);
    target = p[0].substr(0, p[0].size() - 2);
  }

  IncDecRecord r{&w, {}, kVarByte, 0};
  if (Symbol* s = ctx.symbols.Lookup(target, scope)) {
    if (s->IsConst()) {
      return Errorf("%s: cannot %s constant %q", name, w.increment ? "increment" : "decrement", target);
    }
    r.varName = s->FullName();
    r.varKind = s->GetVarKind();
    return r;
  }
  if (!keyword) return WithNameHint(Errorf("%s: unknown variable %q", name, target), target, p.line, ctx);
  auto v = EvaluateExpression(target, ctx.symbols.ConstantLookupFunc(scope));
  if (!v) return Wrapf(v.error(), "%s: expected variable or absolute address, got %q: %w", name, target);
  if (*v < 0 || *v > 65535) return Errorf("%s: address %d out of range (0-65535)", name, *v);
  r.absAddr = static_cast<uint16_t>(*v);
  return r;
}

template <const IncDecWords& kWords>
Result<IncDecRecord> ParseIncDecOf(const SplitLine& p, CompilerContext& ctx) {
  return ParseIncDec(kWords, p, ctx);
}

Result<std::vector<std::string>> GenerateIncDec(const IncDecRecord& r, CompilerContext& ctx) {
  const bool inc = r.words->increment;
  const char* mn = inc ? "inc" : "dec";
  if (r.varName.empty()) return std::vector<std::string>{Sprintf("\t%s $%04x", mn, r.absAddr)};
  const std::string& v = r.varName;
  if (r.varKind == kVarByte) return std::vector<std::string>{Sprintf("\t%s %s", mn, v)};
  std::string l = ctx.generalStack.Push();
  if (inc) {
    // The high byte steps when the low byte wraps to zero.
    return std::vector<std::string>{Sprintf("\tinc %s", v), Sprintf("\tbne %s", l), Sprintf("\tinc %s+1", v), l};
  }
  // The high byte steps when the low byte is zero before it is decremented.
  return std::vector<std::string>{Sprintf("\tlda %s", v), Sprintf("\tbne %s", l), Sprintf("\tdec %s+1", v), l,
                                  Sprintf("\tdec %s", v)};
}

// "INC x", "INCREMENT x" and "x++".
template <const IncDecWords& kWords>
Statement IncDecStatement() {
  return MakeStatement<ParseIncDecOf<kWords>, GenerateIncDec>({
      .name = kWords.name,
      .keywords = {kWords.name, kWords.longName},
      .keywordCounts = ParamCount(2),
      .shortCounts = ParamCount(1),
      .matches = [](const SplitLine& p, const CompilerContext&) { return EndsWith(p[0], kWords.postfix); },
  });
}

}  // namespace

Statement IncStatement() { return IncDecStatement<kInc>(); }
Statement DecStatement() { return IncDecStatement<kDec>(); }

}  // namespace tvx
