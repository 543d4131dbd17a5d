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
  VarKind kind = VarByte;
};

// The target (a label, an address or a variable holding the address) and
// the variables passed in registers.
struct GosubRecord {
  std::string targetName;  // the label, or the variable's full name
  VarKind targetKind = VarByte;
  uint16_t targetAddress = 0;
  bool isVar = false;
  bool isLabel = false;
  RegisterVar acc, xreg, yreg;
  bool immutableCode = false;  // _P_USE_IMMUTABLE_CODE is on for the line
};

Status parseRegisterParam(GosubRecord& r, std::string_view name, std::string_view as, std::string_view reg,
                          CompilerContext& ctx) {
  if (ToUpper(as) != "AS") return Errorf("GOSUB: expected 'AS', got %q", as);
  std::string u = ToUpper(reg);
  RegisterVar* slot = u == "ACC" ? &r.acc : u == "XREG" ? &r.xreg : u == "YREG" ? &r.yreg : nullptr;
  if (!slot) return Errorf("GOSUB: register must be ACC, XREG, or YREG, got %q", reg);
  Symbol* s = ctx.Symbols.Lookup(name, ctx.CurrentScope());
  if (!s) return Errorf("GOSUB: unknown variable %q for register %s", name, u);
  if (!slot->name.empty()) return Errorf("GOSUB: %s already assigned", u);
  slot->name = s->FullName();
  slot->kind = s->GetVarKind();
  return Ok();
}

Result<GosubRecord> parseGosub(const SplitLine& p, CompilerContext& ctx) {
  const Line& line = p.line;
  GosubRecord r;
  r.immutableCode = ImmutableCodeOn(ctx.PragmaSets.Set(line.PragmaSetIndex));
  if (p.size() != 2 && p.size() != 6 && p.size() != 9 && p.size() != 12) {
    return Errorf("GOSUB: expected 2, 6, 9, or 12 parameters, got %d", p.size());
  }
  auto target = ParseOperand(p[1], ctx);
  if (!target) {
    r.isLabel = true;
    r.targetName = p[1];
  } else if (target->IsVar) {
    r.isVar = true;
    r.targetName = target->VarName;
    r.targetKind = target->Kind;
  } else {
    r.targetAddress = target->Value;
    EmitWarning(ctx, line, kIgnoreLowAddressPragma, LowAddressWarning(line, "GOSUB", r.targetAddress));
  }
  if (p.size() == 2) return r;
  if (ToUpper(p[2]) != "PASSING") return Errorf("GOSUB: parameter #3 must be 'PASSING', got %q", p[2]);
  for (size_t i = 3; i + 2 < p.size(); i += 3) {
    if (auto st = parseRegisterParam(r, p[i], p[i + 1], p[i + 2], ctx); !st) return st.error();
  }
  return r;
}

void generatePrePassing(const GosubRecord& r, std::vector<std::string>& out) {
  if (!r.acc.name.empty()) out.push_back(Sprintf("\tlda %s", r.acc.name));
  if (!r.xreg.name.empty()) out.push_back(Sprintf("\tldx %s", r.xreg.name));
  if (!r.yreg.name.empty()) out.push_back(Sprintf("\tldy %s", r.yreg.name));
}

void generatePostPassing(const GosubRecord& r, std::vector<std::string>& out) {
  struct Reg {
    const RegisterVar& var;
    const char* suffix;  // the register's letter in st? and ld?
  } regs[] = {{r.acc, "a"}, {r.xreg, "x"}, {r.yreg, "y"}};
  for (const auto& reg : regs) {
    if (reg.var.name.empty()) continue;
    out.push_back(Sprintf("\tst%s %s", reg.suffix, reg.var.name));
    if (reg.var.kind == VarWord) {
      out.push_back(Sprintf("\tld%s #0", reg.suffix));
      out.push_back(Sprintf("\tst%s %s+1", reg.suffix, reg.var.name));
    }
  }
}

Result<std::vector<std::string>> generateGosub(const GosubRecord& r, CompilerContext& ctx) {
  std::vector<std::string> out;
  if (r.isVar) {
    if (r.immutableCode) {
      return MakeError("GOSUB: USE_IMMUTABLE_CODE pragma set but variable target requires self-modifying code");
    }
    std::string l = ctx.GeneralStack.Push();
    out.push_back(Sprintf("\tlda %s", r.targetName));
    out.push_back(Sprintf("\tsta %s+1", l));
    if (r.targetKind == VarWord) {
      out.push_back(Sprintf("\tlda %s+1", r.targetName));
      out.push_back(Sprintf("\tsta %s+2", l));
    }
    generatePrePassing(r, out);
    out.push_back(l);
    out.push_back("\tjsr $0000");
  } else if (r.isLabel) {
    generatePrePassing(r, out);
    out.push_back(Sprintf("\tjsr %s", r.targetName));
  } else {
    generatePrePassing(r, out);
    out.push_back(Sprintf("\tjsr %d", r.targetAddress));
  }
  generatePostPassing(r, out);
  return out;
}

Result<NoRecord> parseSubEnd(const SplitLine& p, CompilerContext&) {
  if (p.size() > 1) return MakeError("SUBEND: no parameters allowed");
  return NoRecord{};
}

Result<std::vector<std::string>> generateSubEnd(const NoRecord&, CompilerContext&) {
  return std::vector<std::string>{"\trts"};
}

}  // namespace

Statement GosubStatement() {
  return MakeStatement<parseGosub, generateGosub>({.name = "GOSUB", .keywords = {"GOSUB"}});
}
Statement SubEndStatement() {
  return MakeStatement<parseSubEnd, generateSubEnd>({.name = "SUBEND", .keywords = {"SUBEND", "EXIT"}});
}

}  // namespace tvx
