#include "driver/program_symbols.h"

#include <map>

#include "compiler/context.h"

namespace tvx {

ProgramSymbols CollectProgramSymbols(const CompilerContext &ctx) {
  ProgramSymbols out;
  std::map<const Symbol *, ParamDirection> params;
  for (const FuncDecl &f : ctx.Functions.Functions()) {
    out.functions.push_back({f.Name, std::string(f.DeclLine.Filename), f.DeclLine.LineNo});
    for (const FuncParam &p : f.Params) params[p.Sym] = p.Direction;
  }
  for (const auto &owned : ctx.Symbols.Symbols()) {
    const Symbol &s = *owned;
    if (s.Has(FlagLabelRef)) continue;  // a name for a label, not storage
    ProgramSymbol p;
    p.name = s.Name;
    p.fullName = s.FullName();
    p.function = s.Scope;
    p.isWord = s.IsWord();
    p.isConst = s.IsConst();
    p.isAbsolute = s.IsAbsolute();
    p.value = s.Value;
    p.address = s.AbsAddr;
    if (auto it = params.find(&s); it != params.end()) {
      p.isParam = true;
      p.direction = it->second == DirIO ? "io" : it->second == DirOut ? "out" : "in";
    }
    p.file = s.DeclLine.Filename;
    p.line = s.DeclLine.LineNo;
    out.symbols.push_back(std::move(p));
  }
  for (const ConstantString &s : ctx.ConstStrHandler.Strings()) out.stringLabels.push_back(s.label);
  return out;
}

}  // namespace tvx
