// GOTO, LABEL and ORIGIN: explicit control of the code layout.
#include "commands/commands.h"
#include "commands/util.h"
#include "compiler/value_warnings.h"
#include "util/format.h"

namespace tvx {
namespace {

class GotoCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"GOTO"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"GOTO"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    targetName_.clear();
    targetKind_ = VarByte;
    address_ = 0;
    isVar_ = false;
    isLabel_ = false;
    auto params = ParseParams(line.Text);
    if (!params) return params.error();
    if (params->size() != 2) return Errorf("GOTO: expected 2 parameters, got %d", params->size());
    const std::string& target = (*params)[1];
    auto op = ParseOperand(target, ctx);
    if (!op) {
      isLabel_ = true;
      targetName_ = target;
    } else if (op->IsVar) {
      if (op->Kind == VarByte) {
        return Errorf("GOTO: cannot jump to byte variable %q (use inline assembler for zero-page jumps)", target);
      }
      isVar_ = true;
      targetName_ = op->VarName;
      targetKind_ = VarWord;
    } else {
      address_ = op->Value;
      EmitWarning(ctx, line, kIgnoreLowAddressPragma, LowAddressWarning(line, "GOTO", address_));
    }
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override {
    if (isVar_) {
      // The 6502 takes the high byte of an indirect jump's vector from the
      // start of the same page when the vector lies at $xxFF. The check stops
      // the assembly in that case; it is skipped in the assembler's first
      // pass while the variable (defined further down) is still unknown.
      return std::vector<std::string>{
          Sprintf("\tjmp (%s)", targetName_),
          Sprintf("\t!ifdef %s { !if (%s & $ff) = $ff { !error \"GOTO %s: the word variable lies at a $xxFF "
                  "address, where jmp (%s) would read the high byte of its target from $xx00; move the variable\" } }",
                  targetName_, targetName_, targetName_, targetName_)};
    }
    if (isLabel_) return std::vector<std::string>{Sprintf("\tjmp %s", targetName_)};
    return std::vector<std::string>{Sprintf("\tjmp $%04x", address_)};
  }

 private:
  std::string targetName_;
  VarKind targetKind_ = VarByte;
  uint16_t address_ = 0;
  bool isVar_ = false;
  bool isLabel_ = false;
};

class LabelCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"LABEL"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"LABEL"}}; }

  Status Interpret(const Line& line, CompilerContext&) override {
    labelName_.clear();
    auto params = ParseParams(line.Text);
    if (!params) return params.error();
    if (params->size() != 2) return Errorf("LABEL: expected 2 parameters, got %d", params->size());
    if ((*params)[1].size() < 2) return MakeError("LABEL: label name must be at least 2 characters long");
    labelName_ = (*params)[1];
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override {
    return std::vector<std::string>{labelName_};
  }

 private:
  std::string labelName_;
};

class OriginCommand : public Command {
 public:
  bool WillHandle(const Line& line) override { return FirstWordIs(line, {"ORIGIN", "ORGIN"}); }
  CommandShape Shape() const override { return {kAnyParamCount, {"ORIGIN", "ORGIN"}}; }

  Status Interpret(const Line& line, CompilerContext& ctx) override {
    address_ = 0;
    auto params = ParseParams(line.Text);
    if (!params) return params.error();
    if (params->size() != 2) return Errorf("ORIGIN: expected 2 parameters, got %d", params->size());
    auto v = EvaluateExpression((*params)[1], ctx.Symbols.ConstantLookupFunc(ctx.CurrentScope()));
    if (!v) return Wrapf(v.error(), "ORIGIN: invalid address expression: %w");
    if (*v < 0 || *v > 65535) return Errorf("ORIGIN: address %d out of range (0-65535)", *v);
    address_ = static_cast<uint16_t>(*v);
    EmitWarning(ctx, line, kIgnoreLowAddressPragma, LowAddressWarning(line, "ORIGIN", address_));
    return Ok();
  }

  Result<std::vector<std::string>> Generate(CompilerContext&) override {
    return std::vector<std::string>{Sprintf("*= $%04x", address_)};
  }

 private:
  uint16_t address_ = 0;
};

}  // namespace

std::unique_ptr<Command> NewGotoCommand() { return std::make_unique<GotoCommand>(); }
std::unique_ptr<Command> NewLabelCommand() { return std::make_unique<LabelCommand>(); }
std::unique_ptr<Command> NewOriginCommand() { return std::make_unique<OriginCommand>(); }

}  // namespace tvx
