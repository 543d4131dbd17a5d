#include "compiler/scriptexec.h"

#include "util/strings.h"

namespace tvx {

std::string ExpandVariables(const std::string& text, const CompilerContext& ctx) {
  // One pass: each pair of pipes is replaced and the search goes on behind
  // it; an unpaired last pipe stays.
  ScopeList scope = ctx.CurrentScope();
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t a = text.find('|', pos);
    size_t b = a == std::string::npos ? a : text.find('|', a + 1);
    if (b == std::string::npos) break;
    out.append(text, pos, a - pos);
    out += ctx.symbols.ExpandName(text.substr(a + 1, b - a - 1), scope);
    pos = b + 1;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

Result<std::vector<std::string>> SplitMacroArgs(const std::string& text) {
  std::vector<std::string> args;
  if (text.empty()) return args;
  int depth = 0;
  std::string cur;
  for (char c : text) {
    if (c == '(') {
      ++depth;
      cur += c;
    } else if (c == ')') {
      if (--depth < 0) return MakeError("unbalanced parentheses in macro arguments");
      cur += c;
    } else if (c == ',' && depth == 0) {
      args.emplace_back(TrimSpace(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (depth != 0) return MakeError("unbalanced parentheses in macro arguments");
  if (!cur.empty()) args.emplace_back(TrimSpace(cur));
  return args;
}

Result<MacroInvocation> ParseMacroInvocation(const std::string& text) {
  std::string t(TrimSpace(text));
  if (!StartsWith(t, "@")) return MakeError("macro invocation must start with @");
  std::string rest = t.substr(1);
  size_t open = rest.find('(');
  if (open == std::string::npos) return Errorf("macro invocation missing '(': %s", t);
  size_t close = rest.rfind(')');
  if (close == std::string::npos || close < open) return Errorf("macro invocation missing ')': %s", t);
  MacroInvocation inv;
  inv.name = std::string(TrimSpace(rest.substr(0, open)));
  if (inv.name.empty()) return MakeError("macro name is empty");
  auto args = SplitMacroArgs(std::string(TrimSpace(rest.substr(open + 1, close - open - 1))));
  if (!args) return args.error();
  inv.args = std::move(*args);
  return inv;
}

Result<MacroHeader> ParseMacroHeader(const std::string& line) {
  std::string t(TrimSpace(line));
  if (!StartsWith(t, "SCRIPT MACRO ")) return Errorf("invalid macro header: %s", t);
  std::string rest(TrimSpace(std::string_view(t).substr(13)));
  size_t open = rest.find('(');
  if (open == std::string::npos) return Errorf("macro header missing '(': %s", t);
  size_t close = rest.rfind(')');
  if (close == std::string::npos || close < open) return Errorf("macro header missing ')': %s", t);
  MacroHeader h;
  h.name = std::string(TrimSpace(rest.substr(0, open)));
  if (h.name.empty()) return MakeError("macro name is empty");
  std::string params(TrimSpace(rest.substr(open + 1, close - open - 1)));
  if (!params.empty()) {
    size_t start = 0;
    for (;;) {
      size_t comma = params.find(',', start);
      std::string piece(TrimSpace(params.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (piece.empty()) return MakeError("empty parameter in macro definition");
      h.params.push_back(piece);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return h;
}

}  // namespace tvx
