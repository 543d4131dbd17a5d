// Running SCRIPT blocks, SCRIPT LIBRARY blocks and SCRIPT MACRO invocations
// in the Starlark interpreter. Whatever a script prints becomes assembler
// lines; library globals are kept (frozen) for every later script.
#include <unordered_map>

#include "compiler/scriptexec.h"
#include "compiler/suggest.h"
#include "starlark/error.h"
#include "starlark/starlark.h"
#include "util/strings.h"

namespace tvx {

// Library globals in order of first definition; a later definition of the
// same name replaces the value in place.
struct ScriptGlobals {
  starlark::NamedValues values;
  std::unordered_map<std::string, size_t> index;

  void Set(const std::string& name, const starlark::Value& v) {
    auto it = index.find(name);
    if (it != index.end()) {
      values[it->second].second = v;
    } else {
      index[name] = values.size();
      values.emplace_back(name, v);
    }
  }
};

namespace {

ScriptGlobals& LibraryGlobals(CompilerContext& ctx) {
  if (!ctx.scriptLibraryGlobals) ctx.scriptLibraryGlobals = std::make_shared<ScriptGlobals>();
  return *ctx.scriptLibraryGlobals;
}

// math, then the library globals, then `extra` (later names hide earlier ones).
starlark::NamedValues Predeclared(CompilerContext& ctx, const starlark::NamedValues& extra = {}) {
  ScriptGlobals all;
  all.Set("math", starlark::MathModule());
  for (const auto& [name, v] : LibraryGlobals(ctx).values) all.Set(name, v);
  for (const auto& [name, v] : extra) all.Set(name, v);
  return std::move(all.values);
}

// "def NAME():", every line of text indented by four blanks, "NAME()".
std::string WrapInFunction(const std::string& name, const std::string& text) {
  std::string out = "def " + name + "():\n";
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    out += "    ";
    out.append(text, start, nl == std::string::npos ? std::string::npos : nl - start);
    out += '\n';
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  out += name + "()\n";
  return out;
}

// Trailing line feeds removed, then split at line feeds. No output gives no
// lines; output of line feeds only (print("")) gives one empty line.
std::vector<std::string> SplitOutput(const std::string& buffer) {
  std::vector<std::string> lines;
  if (buffer.empty()) return lines;
  size_t end = buffer.size();
  while (end > 0 && buffer[end - 1] == '\n') --end;
  size_t start = 0;
  for (;;) {
    size_t nl = buffer.find('\n', start);
    if (nl == std::string::npos || nl >= end) {
      lines.push_back(buffer.substr(start, end - start));
      break;
    }
    lines.push_back(buffer.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

Result<starlark::ExecResult> Run(const std::string& filename, const std::string& source,
                                 const starlark::NamedValues& names, std::string& buffer) {
  starlark::PrintFn print = [&buffer](std::string_view msg) {
    if (buffer.size() + msg.size() + 1 > kScriptOutputLimit) {
      starlark::Fail(Sprintf("script output longer than the limit of %d bytes", kScriptOutputLimit));
    }
    buffer.append(msg);
    buffer += '\n';
  };
  starlark::Options opts;
  opts.maxSteps = kScriptStepLimit;
  opts.maxMemory = kScriptMemoryLimit;
  starlark::ExecResult res = starlark::ExecFile(filename, source, names, print, opts);
  if (!res.ok) return MakeError(res.error);
  return res;
}

Result<starlark::Value> EvaluateMacroArg(const std::string& text, CompilerContext& ctx) {
  std::string t(TrimSpace(text));
  auto v = EvaluateExpression(t, ctx.symbols.ConstantLookupFunc({}));
  if (v) return starlark::MakeInt(*v);
  if (ValidateIdentifier(t)) return starlark::MakeString(t);
  return Errorf("invalid macro argument: %s (not a valid expression or identifier)", t);
}

}  // namespace

Result<std::vector<std::string>> ExecuteScript(const std::vector<std::string>& lines, CompilerContext& ctx,
                                               bool isLibrary) {
  std::string text = ExpandVariables(Join(lines, "\n"), ctx);
  std::string source = isLibrary ? text + "\n" : WrapInFunction("_main", text);
  std::string buffer;
  auto res = Run("script.star", source, Predeclared(ctx), buffer);
  if (!res) return res.error();
  if (isLibrary) {
    for (const auto& [name, v] : res->globals) LibraryGlobals(ctx).Set(name, v);
  }
  return SplitOutput(buffer);
}

Result<std::vector<std::string>> ExecuteMacro(const std::string& name, const std::vector<std::string>& args,
                                              CompilerContext& ctx) {
  auto it = ctx.scriptMacros.find(name);
  if (it == ctx.scriptMacros.end()) {
    std::vector<std::string> names;
    for (const auto& [defined, macro] : ctx.scriptMacros) names.push_back(defined);
    std::string near = NearestName(name, names);
    return WithHint(Errorf("undefined macro: %s", name), near.empty() ? "" : "did you mean @" + near + "?");
  }
  const ScriptMacro& macro = it->second;
  if (args.size() != macro.params.size()) {
    return Errorf("macro %s expects %d arguments, got %d", name, macro.params.size(), args.size());
  }
  starlark::NamedValues params;
  for (size_t i = 0; i < args.size(); ++i) {
    auto v = EvaluateMacroArg(args[i], ctx);
    if (!v) return Wrapf(v.error(), "error evaluating argument %d for macro %s: %w", i + 1, name);
    params.emplace_back(macro.params[i], *v);
  }
  std::string buffer;
  auto res = Run("macro.star", WrapInFunction("_macro", Join(macro.body, "\n")), Predeclared(ctx, params), buffer);
  if (!res) return res.error();
  if (buffer.empty()) return std::vector<std::string>{};
  return SplitOutput(ExpandVariables(buffer, ctx));
}

}  // namespace tvx
