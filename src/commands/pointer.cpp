// POINTER: store the address of a variable, an assembler label or a literal
// address into a word variable.
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/name_hints.h"
#include "util/format.h"

namespace tvx {
namespace {

// The pointer and what it is set to: a label, a variable or an address.
struct PointerRecord {
  std::string pointer;  // the pointer's full name
  std::string target;   // the label or the variable's full name; empty for an address
  uint16_t targetAddress = 0;
};

Result<PointerRecord> ParsePointer(const SplitLine& p, CompilerContext& ctx) {
  Symbol* ptr = ctx.symbols.Lookup(p[1], ctx.CurrentScope());
  if (!ptr) return WithNameHint(Errorf("POINTER: unknown variable %q", p[1]), p[1], p.line, ctx);
  if (!ptr->IsWord()) return Errorf("POINTER: variable %q is not a word", p[1]);
  PointerRecord r;
  r.pointer = ptr->FullName();
  if (ToUpper(p[2]) != "TO" && p[2] != "->") {
    return Errorf("POINTER: parameter #3 must be 'TO' or '->', got %q", p[2]);
  }
  auto target = ParseOperand(p[3], ctx);
  if (!target) {
    r.target = p[3];
  } else if (target->isVar) {
    r.target = target->varName;
  } else {
    r.targetAddress = target->value;
  }
  return r;
}

Result<std::vector<std::string>> GeneratePointer(const PointerRecord& r, CompilerContext& ctx) {
  std::vector<std::string> out;
  std::string target = r.target;
  if (target.empty()) {
    target = ctx.generalStack.Push();
    out.push_back(Sprintf("%s = %d", target, r.targetAddress));
  }
  out.push_back(Sprintf("\tldx #<%s", target));
  out.push_back(Sprintf("\tlda #>%s", target));
  out.push_back(Sprintf("\tsta %s+1", r.pointer));
  out.push_back(Sprintf("\tstx %s", r.pointer));
  return out;
}

}  // namespace

Statement PointerStatement() {
  return MakeStatement<ParsePointer, GeneratePointer>(
      {.name = "POINTER", .keywords = {"POINTER"}, .keywordCounts = ParamCount(4)});
}

}  // namespace tvx
