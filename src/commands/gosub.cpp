// GOSUB: call a machine-code subroutine at a label, an address or the
// address held in a variable, optionally passing variables in registers;
// SUBEND (or EXIT): return from a subroutine or function.
#include "commands/commands.h"
#include "commands/memaddr.h"
#include "commands/util.h"
#include "compiler/value_warnings.h"
#include "util/format.h"

namespace tvx {
namespace {

// A variable bound to a register; empty name when the register is free.
struct RegisterVar {
  std::string name;
  VarKind kind = kVarByte;
};

// The target (a label, an address or a variable holding the address) and
// the variables passed in registers.
struct GosubRecord {
  std::string targetName;  // the label, or the variable's full name
  VarKind targetKind = kVarByte;
  uint16_t targetAddress = 0;
  bool isVar = false;
  bool isLabel = false;
  RegisterVar acc, xreg, yreg;
  bool immutableCode = false;  // _P_USE_IMMUTABLE_CODE is on for the line
};

Status ParseRegisterParam(GosubRecord& r, std::string_view name, std::string_view as, std::string_view reg,
                          CompilerContext& ctx) {
  if (ToUpper(as) != "AS") return Errorf("GOSUB: expected 'AS', got %q", as);
  std::string u = ToUpper(reg);
  RegisterVar* slot = u == "ACC" ? &r.acc : u == "XREG" ? &r.xreg : u == "YREG" ? &r.yreg : nullptr;
  if (!slot) return Errorf("GOSUB: register must be ACC, XREG, or YREG, got %q", reg);
  Symbol* s = ctx.symbols.Lookup(name, ctx.CurrentScope());
  if (!s) return Errorf("GOSUB: unknown variable %q for register %s", name, u);
  if (!slot->name.empty()) return Errorf("GOSUB: %s already assigned", u);
  slot->name = s->FullName();
  slot->kind = s->GetVarKind();
  return Ok();
}

Result<GosubRecord> ParseGosub(const SplitLine& p, CompilerContext& ctx) {
  const Line& line = p.line;
  GosubRecord r;
  r.immutableCode = ImmutableCodeOn(ctx.pragmaSets.Set(line.pragmaSetIndex));
  if (p.size() != 2 && p.size() != 6 && p.size() != 9 && p.size() != 12) {
    return Errorf("GOSUB: expected 2, 6, 9, or 12 parameters, got %d", p.size());
  }
  auto target = ParseOperand(p[1], ctx);
  if (!target) {
    r.isLabel = true;
    r.targetName = p[1];
  } else if (target->isVar) {
    r.isVar = true;
    r.targetName = target->varName;
    r.targetKind = target->kind;
  } else {
    r.targetAddress = target->value;
    EmitWarning(ctx, line, kIgnoreLowAddressPragma, LowAddressWarning(line, "GOSUB", r.targetAddress));
  }
  if (p.size() == 2) return r;
  if (ToUpper(p[2]) != "PASSING") return Errorf("GOSUB: parameter #3 must be 'PASSING', got %q", p[2]);
  for (size_t i = 3; i + 2 < p.size(); i += 3) {
    if (auto st = ParseRegisterParam(r, p[i], p[i + 1], p[i + 2], ctx); !st) return st.error();
  }
  return r;
}

void GeneratePrePassing(const GosubRecord& r, std::vector<std::string>& out) {
  if (!r.acc.name.empty()) out.push_back(Sprintf("\tlda %s", r.acc.name));
  if (!r.xreg.name.empty()) out.push_back(Sprintf("\tldx %s", r.xreg.name));
  if (!r.yreg.name.empty()) out.push_back(Sprintf("\tldy %s", r.yreg.name));
}

void GeneratePostPassing(const GosubRecord& r, std::vector<std::string>& out) {
  struct Reg {
    const RegisterVar& var;
    const char* suffix;  // the register's letter in st? and ld?
  } regs[] = {{r.acc, "a"}, {r.xreg, "x"}, {r.yreg, "y"}};
  for (const auto& reg : regs) {
    if (reg.var.name.empty()) continue;
    out.push_back(Sprintf("\tst%s %s", reg.suffix, reg.var.name));
    if (reg.var.kind == kVarWord) {
      out.push_back(Sprintf("\tld%s #0", reg.suffix));
      out.push_back(Sprintf("\tst%s %s+1", reg.suffix, reg.var.name));
    }
  }
}

Result<std::vector<std::string>> GenerateGosub(const GosubRecord& r, CompilerContext& ctx) {
  std::vector<std::string> out;
  if (r.isVar) {
    if (r.immutableCode) {
      return MakeError("GOSUB: USE_IMMUTABLE_CODE pragma set but variable target requires self-modifying code");
    }
    std::string l = ctx.generalStack.Push();
    out.push_back(Sprintf("\tlda %s", r.targetName));
    out.push_back(Sprintf("\tsta %s+1", l));
    if (r.targetKind == kVarWord) {
      out.push_back(Sprintf("\tlda %s+1", r.targetName));
      out.push_back(Sprintf("\tsta %s+2", l));
    }
    GeneratePrePassing(r, out);
    out.push_back(l);
    out.push_back("\tjsr $0000");
  } else if (r.isLabel) {
    GeneratePrePassing(r, out);
    out.push_back(Sprintf("\tjsr %s", r.targetName));
  } else {
    GeneratePrePassing(r, out);
    out.push_back(Sprintf("\tjsr %d", r.targetAddress));
  }
  GeneratePostPassing(r, out);
  return out;
}

Result<NoRecord> ParseSubEnd(const SplitLine& p, CompilerContext&) {
  if (p.size() > 1) return MakeError("SUBEND: no parameters allowed");
  return NoRecord{};
}

Result<std::vector<std::string>> GenerateSubEnd(const NoRecord&, CompilerContext&) {
  return std::vector<std::string>{"\trts"};
}

}  // namespace

Statement GosubStatement() {
  return MakeStatement<ParseGosub, GenerateGosub>({.name = "GOSUB", .keywords = {"GOSUB"}});
}
Statement SubEndStatement() {
  return MakeStatement<ParseSubEnd, GenerateSubEnd>({.name = "SUBEND", .keywords = {"SUBEND", "EXIT"}});
}

}  // namespace tvx
