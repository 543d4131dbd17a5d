// Function calls: argument checking, the copy-in and copy-out code around
// the jsr, and the record of who calls whom.

#include "compiler/funchandler.h"
#include "compiler/funcparse.h"
#include "compiler/operand.h"
#include "util/params.h"
#include "util/strings.h"

namespace tvx {

Result<std::vector<std::string>> FunctionHandler::HandleFuncCall(const Line& line) {
  const std::string_view file = line.Filename;
  const int no = line.LineNo;
  auto split = splitFuncLine(line.Text);
  if (!split) return Wrapf(split.error(), "%s:%d: %w", file, no);
  const std::vector<std::string>& words = *split;
  if (words.empty()) return Errorf("%s:%d: CALL: empty line", file, no);

  size_t nameIndex = 0;
  if (ToUpper(words[0]) == "CALL") {
    if (words.size() < 2) return Errorf("%s:%d: CALL: expected function name", file, no);
    nameIndex = 1;
  }
  const std::string& name = words[nameIndex];
  const FuncDecl* decl = findFunc(name);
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
  if (args.size() != decl->Params.size()) {
    return Errorf("%s:%d: CALL %s: expected %d arguments, got %d", file, no, name, decl->Params.size(), args.size());
  }

  const ScopeList scopes = currentFuncs_;
  CallCode code;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const FuncParam& param = decl->Params[i];
    if (StartsWith(arg, "@")) {
      TVX_RETURN_IF_ERROR(processLabelArg(arg.substr(1), param, name, line, code));
      continue;
    }
    if (IsStringLiteral(arg)) {
      TVX_RETURN_IF_ERROR(processStringArg(arg, param, name, line, code));
      continue;
    }
    auto op = ParseOperandParam(arg, symTable_, scopes, symTable_.ConstantLookupFunc(scopes));
    if (!op) return Wrapf(op.error(), "%s:%d: CALL %s arg %d (%q): %w", file, no, name, i + 1, arg);
    // Only a variable can receive a result: a literal, an expression or a
    // named constant is a value, and a value for an out/io parameter is an
    // error below.
    if (op->IsVar) {
      TVX_RETURN_IF_ERROR(processVarArg(arg, param, name, line, code));
    } else {
      TVX_RETURN_IF_ERROR(processConstValue(op->Value, param, name, line, code));
    }
  }

  recordCall(name);
  std::vector<std::string> out = std::move(code.copyIn);
  out.push_back(Sprintf("  jsr %s", name));
  out.insert(out.end(), code.copyOut.begin(), code.copyOut.end());
  return out;
}

Status FunctionHandler::processLabelArg(const std::string& label, const FuncParam& p, const std::string& func,
                                        const Line& line, CallCode& code) {
  if (p.Sym->IsByte()) {
    return Errorf("%s:%d: CALL %s: cannot pass label to byte parameter", line.Filename, line.LineNo, func);
  }
  if (HasDirection(p.Direction, DirOut)) {
    return Errorf("%s:%d: CALL %s: cannot pass label to out/io parameter", line.Filename, line.LineNo, func);
  }
  std::string param = p.Sym->FullName();
  code.copyIn.push_back(Sprintf("  lda #<%s", label));
  code.copyIn.push_back(Sprintf("  sta %s", param));
  code.copyIn.push_back(Sprintf("  lda #>%s", label));
  code.copyIn.push_back(Sprintf("  sta %s+1", param));
  return Ok();
}

Status FunctionHandler::processStringArg(const std::string& text, const FuncParam& p, const std::string& func,
                                         const Line& line, CallCode& code) {
  if (p.Sym->IsByte()) {
    return Errorf("%s:%d: CALL %s: cannot pass string to byte parameter", line.Filename, line.LineNo, func);
  }
  if (HasDirection(p.Direction, DirOut)) {
    return Errorf("%s:%d: CALL %s: cannot pass string to out/io parameter", line.Filename, line.LineNo, func);
  }
  // The label is drawn even when an equal string already has one, so label
  // numbers do not depend on sharing.
  std::string proposed = labelStack_.Push();
  (void)labelStack_.Pop();
  std::string label = constStrHandler_.AddConstStr(proposed, text, true, pragma_.Set(line.PragmaSetIndex));
  std::string param = p.Sym->FullName();
  code.copyIn.push_back(Sprintf("  lda #<%s", label));
  code.copyIn.push_back(Sprintf("  sta %s", param));
  code.copyIn.push_back(Sprintf("  lda #>%s", label));
  code.copyIn.push_back(Sprintf("  sta %s+1", param));
  return Ok();
}

Status FunctionHandler::processConstValue(uint16_t value, const FuncParam& p, const std::string& func,
                                          const Line& line, CallCode& code) {
  if (HasDirection(p.Direction, DirOut)) {
    return Errorf("%s:%d: CALL %s: cannot pass constant/expression to out/io parameter %q", line.Filename,
                  line.LineNo, func, p.Sym->Name);
  }
  std::string param = p.Sym->FullName();
  if (p.Sym->IsByte()) {
    if (value > 255) {
      return Errorf("%s:%d: CALL %s: value %d out of byte range for parameter %q", line.Filename, line.LineNo, func,
                    value, p.Sym->Name);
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

Status FunctionHandler::processVarArg(const std::string& argName, const FuncParam& p, const std::string& func,
                                      const Line& line, CallCode& code) {
  Symbol* a = symTable_.Lookup(argName, currentFuncs_);
  if (!a) {
    return Errorf("%s:%d: CALL %s: internal error - variable %q not found", line.Filename, line.LineNo, func,
                  argName);
  }
  const Symbol* s = p.Sym;
  std::string P = s->FullName();
  std::string A = a->FullName();
  if (HasDirection(p.Direction, DirIn)) {
    code.copyIn.push_back(Sprintf("  lda %s", A));
    code.copyIn.push_back(Sprintf("  sta %s", P));
    if (s->IsByte() && !a->IsByte()) {
      warn(line, Sprintf("CALL %s: truncating word '%s' to byte parameter '%s'", func, a->Name, s->Name));
    } else if (!s->IsByte() && a->IsByte()) {
      code.copyIn.push_back("  lda #0");
      code.copyIn.push_back(Sprintf("  sta %s+1", P));
    } else if (!s->IsByte()) {
      code.copyIn.push_back(Sprintf("  lda %s+1", A));
      code.copyIn.push_back(Sprintf("  sta %s+1", P));
    }
  }
  if (HasDirection(p.Direction, DirOut)) {
    code.copyOut.push_back(Sprintf("  lda %s", P));
    code.copyOut.push_back(Sprintf("  sta %s", A));
    if (!s->IsByte() && a->IsByte()) {
      warn(line, Sprintf("CALL %s: truncating word parameter '%s' to byte '%s'", func, s->Name, a->Name));
    } else if (s->IsByte() && !a->IsByte()) {
      code.copyOut.push_back("  lda #0");
      code.copyOut.push_back(Sprintf("  sta %s+1", A));
    } else if (!s->IsByte()) {
      code.copyOut.push_back(Sprintf("  lda %s+1", P));
      code.copyOut.push_back(Sprintf("  sta %s+1", A));
    }
  }
  return Ok();
}

// The truncation warnings of CALL lines are shown on standard output.
void FunctionHandler::warn(const Line& line, std::string message) const {
  if (!diagnostics_) return;
  Diagnostic d = WarningAt(line.Filename, line.LineNo, std::move(message));
  d.toStdout = true;
  diagnostics_->Report(std::move(d));
}

void FunctionHandler::recordCall(const std::string& name) {
  calledFunctions_.insert(name);
  if (currentFuncs_.empty()) return;
  auto& callees = callGraph_[currentFuncs_.back()];
  for (const auto& c : callees) {
    if (c == name) return;
  }
  callees.push_back(name);
}

}  // namespace tvx
