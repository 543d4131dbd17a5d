// FUNC declarations with their parameters, and FEND.
#include "compiler/funchandler.h"
#include "compiler/funcparse.h"
#include "util/params.h"
#include "util/strings.h"

namespace tvx {

Result<std::string> FunctionHandler::HandleFuncDecl(const Line& line) {
  auto split = SplitFuncLine(line.text);
  if (!split) return Wrapf(split.error(), "%s:%d: %w", line.filename, line.lineNo);
  const std::vector<std::string>& words = *split;
  if (words.size() < 2) return Errorf("%s:%d: FUNC: expected at least function name", line.filename, line.lineNo);
  if (ToUpper(words[0]) != "FUNC") return Errorf("%s:%d: not a FUNC declaration", line.filename, line.lineNo);
  const std::string& name = words[1];
  if (FuncExists(name)) return Errorf("%s:%d: function %q already declared", line.filename, line.lineNo, name);

  currentFuncs_.push_back(name);
  FuncDecl decl;
  decl.name = name;
  decl.declLine = line;
  if (words.size() != 2) {
    if (auto st = DeclareParams(decl, words, line); !st) {
      currentFuncs_.pop_back();
      return st.error();
    }
  }
  funcIndex_.emplace(decl.name, functions_.size());
  functions_.push_back(std::move(decl));
  return name;
}

Status FunctionHandler::DeclareParams(FuncDecl& decl, const std::vector<std::string>& words, const Line& line) {
  const std::string& name = decl.name;
  if (words.size() < 5) return Errorf("%s:%d: FUNC: invalid syntax", line.filename, line.lineNo);
  if (words[2] != "(" || words.back() != ")") {
    return Errorf("%s:%d: FUNC: expected parentheses around parameters", line.filename, line.lineNo);
  }
  std::vector<std::string> inner(words.begin() + 3, words.end() - 1);
  auto params = BuildComplexParams(inner);
  if (!params) return Wrapf(params.error(), "%s:%d: FUNC %s: %w", line.filename, line.lineNo, name);
  if (params->size() > kMaxFuncParams) {
    return Errorf("%s:%d: FUNC %s: more than the limit of %d parameters", line.filename, line.lineNo, name,
                  kMaxFuncParams);
  }

  const ScopeList scope{name};
  for (const auto& text : *params) {
    auto spec = ParseParamSpec(text);
    if (!spec) return Wrapf(spec.error(), "%s:%d: FUNC %s: %w", line.filename, line.lineNo, name);
    if (!spec->implicitDecl.empty()) {
      if (auto st = ParseImplicitDecl(spec->implicitDecl, name, line); !st) {
        return Wrapf(st.error(), "%s:%d: FUNC %s: implicit declaration: %w", line.filename, line.lineNo, name);
      }
    }
    Symbol* sym = symTable_.LookupWithoutUsage(spec->name, scope);
    if (!sym) {
      return Errorf("%s:%d: FUNC %s: parameter %q not declared", line.filename, line.lineNo, name, spec->name);
    }
    if (sym->IsConst()) {
      return Errorf("%s:%d: FUNC %s: parameter %q cannot be a constant", line.filename, line.lineNo, name,
                    spec->name);
    }
    decl.params.push_back(FuncParam{sym, spec->direction});
  }
  return Ok();
}

Status FunctionHandler::ParseImplicitDecl(const std::string& text, const std::string& funcName, const Line& line) {
  auto words = Fields(text);
  if (words.size() != 2 && words.size() != 4) {
    return Errorf("implicit declaration must be 'TYPE name' or 'TYPE name @ addr', got: %q", text);
  }
  std::string type = ToUpper(words[0]);
  VarKind kind;
  if (type == "BYTE") {
    kind = kVarByte;
  } else if (type == "WORD") {
    kind = kVarWord;
  } else {
    return Errorf("implicit declaration type must be BYTE or WORD, got: %s", type);
  }
  if (words.size() == 2) return symTable_.AddVar(words[1], funcName, kind, 0, line);

  if (words[2] != "@") return Errorf("expected '@' operator, got: %q", words[2]);
  auto addr = EvaluateExpression(words[3], symTable_.ConstantLookupFunc(ScopeList{funcName}));
  if (!addr) return Wrapf(addr.error(), "invalid address %q: %w", words[3]);
  if (*addr < 0 || *addr > 65535) return Errorf("absolute address $%X out of range", *addr);
  return symTable_.AddAbsolute(words[1], funcName, kind, static_cast<uint16_t>(*addr), line);
}

std::vector<std::string> FunctionHandler::EndFunction() {
  std::vector<std::string> closed = currentFuncs_;
  if (closed.size() > 1) {
    auto group = std::make_shared<FuncGroup>();
    group->names = closed;
    funcGroups_.push_back(group);
    for (const auto& n : closed) funcToGroup_[n] = group;
  }
  currentFuncs_.clear();
  std::vector<std::string> lines{"\trts"};
  for (const auto& n : closed) lines.push_back(Sprintf("; @@FUNC_END %s", n));
  return lines;
}

}  // namespace tvx
