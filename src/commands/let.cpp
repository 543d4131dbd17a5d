// LET: assignment of a variable, constant or constant expression to a byte
// or word variable, in the keyword form (LET d = s, LET d GET s) or the
// short form (d = s).
#include "commands/let.h"

#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/name_hints.h"
#include "compiler/value_warnings.h"
#include "util/format.h"

namespace tvx {

void GenerateAssignmentInto(const OperandInfo& src, std::string_view dest, VarKind destKind, AsmLines& out) {
  if (src.isVar) {
    out.Add("\tlda ", src.varName);
    out.Add("\tsta ", dest);
    if (destKind == kVarWord) {
      if (src.kind == kVarWord) {
        out.Add("\tlda ", src.varName, "+1");
      } else {
        out.Add("\tlda #0");
      }
      out.Add("\tsta ", dest, "+1");
    }
    return;
  }
  int lo = src.value & 0xff, hi = src.value >> 8;
  out.Add("\tlda #", HexByte(lo));
  out.Add("\tsta ", dest);
  if (destKind == kVarWord) {
    if (hi != lo) out.Add("\tlda #", HexByte(hi));
    out.Add("\tsta ", dest, "+1");
  }
}

std::vector<std::string> GenerateAssignment(const OperandInfo& src, const std::string& dest, VarKind destKind) {
  AsmLines out;
  GenerateAssignmentInto(src, dest, destKind, out);
  return out.ToVector();
}

namespace {

// LET d = s, LET d GET s, d = s.
struct LetRecord {
  OperandInfo source;
  // The destination's full name: a view of its symbol's, which the table
  // keeps for the whole compile.
  std::string_view dest;
  VarKind destKind = kVarByte;
};

Result<LetRecord> ParseLet(const SplitLine& p, CompilerContext& ctx) {
  const Line& line = p.line;
  ScopeList scope = ctx.CurrentScope();
  bool keyword = !p.params.empty() && EqualFold(p[0], "LET");
  if (keyword) {
    if (p.size() != 4) return Errorf("LET: wrong number of parameters (%d), expected 4", p.size());
    if (!EqualFold(p[2], "GET") && p[2] != "=") {
      return Errorf("LET: parameter #3 must be 'GET' or '=', got %q", p[2]);
    }
  } else {
    if (p.size() != 3) return Errorf("LET: wrong number of parameters (%d), expected 3", p.size());
    if (p[1] != "=") return Errorf("LET: expected '=' at position 2, got %q", p[1]);
  }
  const std::string_view dest = keyword ? p[1] : p[0];
  const std::string_view src = keyword ? p[3] : p[2];
  Symbol* d = ctx.symbols.Lookup(dest, scope);
  if (!d) return WithNameHint(Errorf("LET: unknown variable %q", dest), dest, line, ctx);
  if (d->IsConst()) return Errorf("LET: cannot assign to constant %q", dest);
  LetRecord r;
  r.dest = d->FullName();
  r.destKind = d->GetVarKind();
  auto op = ParseOperandParam(src, ctx.symbols, scope);
  if (!op) return Wrapf(op.error(), "LET: source: %w");
  r.source = std::move(*op);
  if (r.destKind == kVarByte && !r.source.isVar) {
    EmitWarning(ctx, line, kIgnoreTruncationPragma, ByteTruncationWarning(line, "LET", r.source.value, dest));
  }
  return r;
}

Status GenerateLet(const LetRecord& r, CompilerContext&, AsmLines& out) {
  GenerateAssignmentInto(r.source, r.dest, r.destKind, out);
  return Ok();
}

}  // namespace

Statement LetStatement() {
  return MakeStatement<ParseLet, GenerateLet>({
      .name = "LET",
      .keywords = {"LET"},
      .keywordCounts = ParamCount(4),
      .shortCounts = ParamCount(3),
      .matches = [](const SplitLine& p, const CompilerContext&) { return p[1] == "="; },
  });
}

}  // namespace tvx
