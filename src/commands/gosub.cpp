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

class GosubCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"GOSUB"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"GOSUB"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    targetName_.clear();
    targetKind_ = VarByte;
    targetAddress_ = 0;
    isVar_ = false;
    isLabel_ = false;
    acc_ = RegisterVar{};
    xreg_ = RegisterVar{};
    yreg_ = RegisterVar{};
    pragmaSet_ = ctx.PragmaSets.Set(line.PragmaSetIndex);
    auto params = ParseParams(line.Text);
    if (!params) return params.error();
    const auto& p = *params;
    if (p.size() != 2 && p.size() != 6 && p.size() != 9 && p.size() != 12) {
      return Errorf("GOSUB: expected 2, 6, 9, or 12 parameters, got %d", p.size());
    }
    auto target = ParseOperand(p[1], ctx);
    if (!target) {
      isLabel_ = true;
      targetName_ = p[1];
    } else if (target->IsVar) {
      isVar_ = true;
      targetName_ = target->VarName;
      targetKind_ = target->Kind;
    } else {
      targetAddress_ = target->Value;
      EmitWarning(ctx, line, kIgnoreLowAddressPragma, LowAddressWarning(line, "GOSUB", targetAddress_));
    }
    if (p.size() == 2) return Ok();
    if (ToUpper(p[2]) != "PASSING") return Errorf("GOSUB: parameter #3 must be 'PASSING', got %q", p[2]);
    for (size_t i = 3; i + 2 < p.size(); i += 3) {
      if (auto st = parseRegisterParam(p[i], p[i + 1], p[i + 2], ctx); !st) return st;
    }
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext& ctx) override {
    std::vector<std::string> out;
    if (isVar_) {
      if (ImmutableCodeOn(pragmaSet_)) {
        return MakeError("GOSUB: USE_IMMUTABLE_CODE pragma set but variable target requires self-modifying code");
      }
      std::string l = ctx.GeneralStack.Push();
      out.push_back(Sprintf("\tlda %s", targetName_));
      out.push_back(Sprintf("\tsta %s+1", l));
      if (targetKind_ == VarWord) {
        out.push_back(Sprintf("\tlda %s+1", targetName_));
        out.push_back(Sprintf("\tsta %s+2", l));
      }
      generatePrePassing(out);
      out.push_back(l);
      out.push_back("\tjsr $0000");
    } else if (isLabel_) {
      generatePrePassing(out);
      out.push_back(Sprintf("\tjsr %s", targetName_));
    } else {
      generatePrePassing(out);
      out.push_back(Sprintf("\tjsr %d", targetAddress_));
    }
    generatePostPassing(out);
    return out;
  }

 private:
  Status parseRegisterParam(const std::string& name, const std::string& as, const std::string& reg,
                            CompilerContext& ctx) {
    if (ToUpper(as) != "AS") return Errorf("GOSUB: expected 'AS', got %q", as);
    std::string r = ToUpper(reg);
    RegisterVar* slot = r == "ACC" ? &acc_ : r == "XREG" ? &xreg_ : r == "YREG" ? &yreg_ : nullptr;
    if (!slot) return Errorf("GOSUB: register must be ACC, XREG, or YREG, got %q", reg);
    Symbol* s = ctx.Symbols.Lookup(name, ctx.CurrentScope());
    if (!s) return Errorf("GOSUB: unknown variable %q for register %s", name, r);
    if (!slot->name.empty()) return Errorf("GOSUB: %s already assigned", r);
    slot->name = s->FullName();
    slot->kind = s->GetVarKind();
    return Ok();
  }

  void generatePrePassing(std::vector<std::string>& out) const {
    if (!acc_.name.empty()) out.push_back(Sprintf("\tlda %s", acc_.name));
    if (!xreg_.name.empty()) out.push_back(Sprintf("\tldx %s", xreg_.name));
    if (!yreg_.name.empty()) out.push_back(Sprintf("\tldy %s", yreg_.name));
  }

  void generatePostPassing(std::vector<std::string>& out) const {
    struct Reg {
      const RegisterVar& var;
      const char* suffix;  // the register's letter in st? and ld?
    } regs[] = {{acc_, "a"}, {xreg_, "x"}, {yreg_, "y"}};
    for (const auto& reg : regs) {
      if (reg.var.name.empty()) continue;
      out.push_back(Sprintf("\tst%s %s", reg.suffix, reg.var.name));
      if (reg.var.kind == VarWord) {
        out.push_back(Sprintf("\tld%s #0", reg.suffix));
        out.push_back(Sprintf("\tst%s %s+1", reg.suffix, reg.var.name));
      }
    }
  }

  std::string targetName_;
  VarKind targetKind_ = VarByte;
  uint16_t targetAddress_ = 0;
  bool isVar_ = false;
  bool isLabel_ = false;
  RegisterVar acc_;
  RegisterVar xreg_;
  RegisterVar yreg_;
  PragmaSet pragmaSet_;
};

class SubEndCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"SUBEND", "EXIT"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"SUBEND", "EXIT"}}; }

  Status Interpret(const Line& line, CompilerContext&) override {
    auto params = ParseParams(line.Text);
    if (!params) return params.error();
    if (params->size() > 1) return MakeError("SUBEND: no parameters allowed");
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override { return std::vector<std::string>{"\trts"}; }
};

}  // namespace

std::unique_ptr<Command> NewGosubCommand() { return std::make_unique<GosubCommand>(); }
std::unique_ptr<Command> NewSubEndCommand() { return std::make_unique<SubEndCommand>(); }

}  // namespace tvx
