// Function calls: argument checking, the copy-in and copy-out code around
// the jsr, and the record of who calls whom.

#include "compiler/funchandler.h"
#include "compiler/funcparse.h"
#include "compiler/operand.h"
#include "util/params.h"
#include "util/strings.h"

namespace tvx {

Result<std::vector<std::string>> FunctionHandler::HandleFuncCall(const Line& line) {
  const std::string_view file = line.filename;
  const int no = line.lineNo;
  auto split = SplitFuncLine(line.text);
  if (!split) return Wrapf(split.error(), "%s:%d: %w", file, no);
  const std::vector<std::string>& words = *split;
  if (words.empty()) return Errorf("%s:%d: CALL: empty line", file, no);

  size_t nameIndex = 0;
  if (ToUpper(words[0]) == "CALL") {
    if (words.size() < 2) return Errorf("%s:%d: CALL: expected function name", file, no);
    nameIndex = 1;
  }
  const std::string& name = words[nameIndex];
  const FuncDecl* decl = FindFunc(name);
  if (!decl) return Errorf("%s:%d: function %q not declared", file, no, name);

  std::vector<std::string> rest(words.begin() + static_cast<long>(nameIndex) + 1, words.end());
  std::vector<std::string> args;
  bool empty = rest.empty() || (rest.size() == 2 && rest[0] == "(" && rest[1] == ")");
  if (!empty) {
    if (rest.size() < 3) return Errorf("%s:%d: CALL %s: invalid syntax", file, no, name);
    if (rest.front() != "(" || rest.back() != ")") {
      return Errorf("%s:%d: CALL %s: expected parentheses around arguments", file, no, name);
    }
    args.assign(rest.begin() + 1, rest.end() - 1);
  }
  if (args.size() != decl->params.size()) {
    return Errorf("%s:%d: CALL %s: expected %d arguments, got %d", file, no, name, decl->params.size(), args.size());
  }

  const ScopeList scopes = currentFuncs_;
  CallCode code;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const FuncParam& param = decl->params[i];
    if (StartsWith(arg, "@")) {
      TVX_RETURN_IF_ERROR(ProcessLabelArg(arg.substr(1), param, name, line, code));
      continue;
    }
    if (IsStringLiteral(arg)) {
      TVX_RETURN_IF_ERROR(ProcessStringArg(arg, param, name, line, code));
      continue;
    }
    auto op = ParseOperandParam(arg, symTable_, scopes, symTable_.ConstantLookupFunc(scopes));
    if (!op) return Wrapf(op.error(), "%s:%d: CALL %s arg %d (%q): %w", file, no, name, i + 1, arg);
    // Only a variable can receive a result: a literal, an expression or a
    // named constant is a value, and a value for an out/io parameter is an
    // error below.
    if (op->isVar) {
      TVX_RETURN_IF_ERROR(ProcessVarArg(arg, param, name, line, code));
    } else {
      TVX_RETURN_IF_ERROR(ProcessConstValue(op->value, param, name, line, code));
    }
  }

  RecordCall(name);
  std::vector<std::string> out = std::move(code.copyIn);
  out.push_back(Sprintf("  jsr %s", name));
  out.insert(out.end(), code.copyOut.begin(), code.copyOut.end());
  return out;
}

Status FunctionHandler::ProcessLabelArg(const std::string& label, const FuncParam& p, const std::string& func,
                                        const Line& line, CallCode& code) {
  if (p.sym->IsByte()) {
    return Errorf("%s:%d: CALL %s: cannot pass label to byte parameter", line.filename, line.lineNo, func);
  }
  if (HasDirection(p.direction, kDirOut)) {
    return Errorf("%s:%d: CALL %s: cannot pass label to out/io parameter", line.filename, line.lineNo, func);
  }
  std::string param = p.sym->FullName();
  code.copyIn.push_back(Sprintf("  lda #<%s", label));
  code.copyIn.push_back(Sprintf("  sta %s", param));
  code.copyIn.push_back(Sprintf("  lda #>%s", label));
  code.copyIn.push_back(Sprintf("  sta %s+1", param));
  return Ok();
}

Status FunctionHandler::ProcessStringArg(const std::string& text, const FuncParam& p, const std::string& func,
                                         const Line& line, CallCode& code) {
  if (p.sym->IsByte()) {
    return Errorf("%s:%d: CALL %s: cannot pass string to byte parameter", line.filename, line.lineNo, func);
  }
  if (HasDirection(p.direction, kDirOut)) {
    return Errorf("%s:%d: CALL %s: cannot pass string to out/io parameter", line.filename, line.lineNo, func);
  }
  // The label is drawn even when an equal string already has one, so label
  // numbers do not depend on sharing.
  std::string proposed = labelStack_.Push();
  (void)labelStack_.Pop();
  std::string label = constStrHandler_.AddConstStr(proposed, text, true, pragma_.Set(line.pragmaSetIndex));
  std::string param = p.sym->FullName();
  code.copyIn.push_back(Sprintf("  lda #<%s", label));
  code.copyIn.push_back(Sprintf("  sta %s", param));
  code.copyIn.push_back(Sprintf("  lda #>%s", label));
  code.copyIn.push_back(Sprintf("  sta %s+1", param));
  return Ok();
}

Status FunctionHandler::ProcessConstValue(uint16_t value, const FuncParam& p, const std::string& func,
                                          const Line& line, CallCode& code) {
  if (HasDirection(p.direction, kDirOut)) {
    return Errorf("%s:%d: CALL %s: cannot pass constant/expression to out/io parameter %q", line.filename,
                  line.lineNo, func, p.sym->name);
  }
  std::string param = p.sym->FullName();
  if (p.sym->IsByte()) {
    if (value > 255) {
      return Errorf("%s:%d: CALL %s: value %d out of byte range for parameter %q", line.filename, line.lineNo, func,
                    value, p.sym->name);
    }
    code.copyIn.push_back(Sprintf("  lda #%d", value));
    code.copyIn.push_back(Sprintf("  sta %s", param));
    return Ok();
  }
  int lo = value & 0xff;
  int hi = value >> 8;
  code.copyIn.push_back(Sprintf("  lda #%d", lo));
  code.copyIn.push_back(Sprintf("  sta %s", param));
  if (hi != lo) code.copyIn.push_back(Sprintf("  lda #%d", hi));
  code.copyIn.push_back(Sprintf("  sta %s+1", param));
  return Ok();
}

Status FunctionHandler::ProcessVarArg(const std::string& argName, const FuncParam& p, const std::string& func,
                                      const Line& line, CallCode& code) {
  Symbol* a = symTable_.Lookup(argName, currentFuncs_);
  if (!a) {
    return Errorf("%s:%d: CALL %s: internal error - variable %q not found", line.filename, line.lineNo, func,
                  argName);
  }
  const Symbol* s = p.sym;
  std::string paramLabel = s->FullName();
  std::string argLabel = a->FullName();
  if (HasDirection(p.direction, kDirIn)) {
    code.copyIn.push_back(Sprintf("  lda %s", argLabel));
    code.copyIn.push_back(Sprintf("  sta %s", paramLabel));
    if (s->IsByte() && !a->IsByte()) {
      Warn(line, Sprintf("CALL %s: truncating word '%s' to byte parameter '%s'", func, a->name, s->name));
    } else if (!s->IsByte() && a->IsByte()) {
      code.copyIn.push_back("  lda #0");
      code.copyIn.push_back(Sprintf("  sta %s+1", paramLabel));
    } else if (!s->IsByte()) {
      code.copyIn.push_back(Sprintf("  lda %s+1", argLabel));
      code.copyIn.push_back(Sprintf("  sta %s+1", paramLabel));
    }
  }
  if (HasDirection(p.direction, kDirOut)) {
    code.copyOut.push_back(Sprintf("  lda %s", paramLabel));
    code.copyOut.push_back(Sprintf("  sta %s", argLabel));
    if (!s->IsByte() && a->IsByte()) {
      Warn(line, Sprintf("CALL %s: truncating word parameter '%s' to byte '%s'", func, s->name, a->name));
    } else if (s->IsByte() && !a->IsByte()) {
      code.copyOut.push_back("  lda #0");
      code.copyOut.push_back(Sprintf("  sta %s+1", argLabel));
    } else if (!s->IsByte()) {
      code.copyOut.push_back(Sprintf("  lda %s+1", paramLabel));
      code.copyOut.push_back(Sprintf("  sta %s+1", argLabel));
    }
  }
  return Ok();
}

// The truncation warnings of CALL lines are shown on standard output.
void FunctionHandler::Warn(const Line& line, std::string message) const {
  if (!diagnostics_) return;
  Diagnostic d = WarningAt(line.filename, line.lineNo, std::move(message));
  d.toStdout = true;
  diagnostics_->Report(std::move(d));
}

void FunctionHandler::RecordCall(const std::string& name) {
  calledFunctions_.insert(name);
  if (currentFuncs_.empty()) return;
  auto& callees = callGraph_[currentFuncs_.back()];
  for (const auto& c : callees) {
    if (c == name) return;
  }
  callees.push_back(name);
}

}  // namespace tvx
