#include "driver/program_symbols.h"

#include <map>

#include "compiler/context.h"

namespace tvx {

ProgramSymbols CollectProgramSymbols(const CompilerContext &ctx) {
  ProgramSymbols out;
  std::map<const Symbol *, ParamDirection> params;
  for (const FuncDecl &f : ctx.functions.Functions()) {
    out.functions.push_back({f.name, std::string(f.declLine.filename), f.declLine.lineNo});
    for (const FuncParam &p : f.params) params[p.sym] = p.direction;
  }
  for (const auto &owned : ctx.symbols.Symbols()) {
    const Symbol &s = *owned;
    if (s.Has(kFlagLabelRef)) continue;  // a name for a label, not storage
    ProgramSymbol p;
    p.name = s.name;
    p.fullName = s.FullName();
    p.function = s.scope;
    p.isWord = s.IsWord();
    p.isConst = s.IsConst();
    p.isAbsolute = s.IsAbsolute();
    p.value = s.value;
    p.address = s.absAddr;
    if (auto it = params.find(&s); it != params.end()) {
      p.isParam = true;
      p.direction = it->second == kDirIo ? "io" : it->second == kDirOut ? "out" : "in";
    }
    p.file = s.declLine.filename;
    p.line = s.declLine.lineNo;
    out.symbols.push_back(std::move(p));
  }
  for (const ConstantString &s : ctx.constStrHandler.Strings()) out.stringLabels.push_back(s.label);
  return out;
}

}  // namespace tvx
