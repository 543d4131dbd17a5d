#include "compiler/name_hints.h"

#include <algorithm>

#include "compiler/basic_habits.h"
#include "compiler/context.h"
#include "compiler/library_index.h"
#include "compiler/suggest.h"
#include "util/format.h"
#include "util/strings.h"

namespace tvx {

namespace {

bool NameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }

bool IsName(std::string_view s) {
  if (s.empty() || !NameStart(s[0])) return false;
  for (char c : s) {
    if (!NameChar(c)) return false;
  }
  return true;
}

std::vector<std::string> FunctionNames(const CompilerContext& ctx) {
  std::vector<std::string> names;
  for (const auto& f : ctx.functions.Functions()) names.push_back(f.name);
  return names;
}

// The hint for a call of an unknown function: a declared one near it, or the
// library file that declares it.
std::string CallHint(std::string_view name, const CompilerContext& ctx) {
  std::string near = NearestName(name, FunctionNames(ctx));
  if (!near.empty()) return Sprintf("did you mean %s?", near);
  std::string file = LibraryFileDefining(name);
  if (!file.empty()) return Sprintf("%s is in the library: #INCLUDE <%s> brings it in", name, file);
  return "";
}

}  // namespace

int WordColumn(std::string_view text, std::string_view word) {
  if (word.empty()) return 0;
  if (word.data() >= text.data() && word.data() + word.size() <= text.data() + text.size()) {
    return static_cast<int>(word.data() - text.data()) + 1;
  }
  size_t at = text.find(word);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

ErrorPlace ErrorPlaceInLine(const Error& err, const Line& line) {
  if (err.column <= 0) return {};
  const std::string_view text = line.text;
  size_t column = static_cast<size_t>(err.column);
  if (!err.columnIn.empty()) {
    // The piece as a whole parameter: not part of a longer word or number.
    const std::string_view piece = err.columnIn;
    if (column > piece.size()) return {};
    size_t found = std::string_view::npos;
    for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
      const size_t end = at + piece.size();
      if ((at > 0 && (NameChar(text[at - 1]) || text[at - 1] == '$' || text[at - 1] == '%')) ||
          (end < text.size() && NameChar(text[end]))) {
        continue;
      }
      if (found != std::string_view::npos) return {};  // twice: which one is meant is not known
      found = at;
    }
    if (found == std::string_view::npos) return {};
    column += found;
  }
  if (column > text.size()) return {};
  // The offending word up to its end must read the same as written.
  size_t end = column - 1;
  if (text[end] == '$' || text[end] == '%') ++end;  // a number's radix sign
  while (end < text.size() && NameChar(text[end])) ++end;
  end = std::max(end, column);
  if (line.rawText.size() < end || line.rawText.substr(0, end) != text.substr(0, end)) return {};
  return {static_cast<int>(column), static_cast<int>(end) + 1};
}

std::vector<std::string> NamesInScope(const SymbolTable& table, const ScopeList& scopes) {
  std::vector<std::string> names;
  const std::string inner = scopes.empty() ? std::string() : scopes.front();
  for (const auto& s : table.Symbols()) {
    if (s->scope.empty() || s->scope == inner) names.push_back(s->name);
  }
  return names;
}

std::string NameHint(std::string_view name, const CompilerContext& ctx) {
  std::vector<std::string> names = NamesInScope(ctx.symbols, ctx.CurrentScope());
  std::vector<std::string> funcs = FunctionNames(ctx);
  names.insert(names.end(), funcs.begin(), funcs.end());
  std::string near = NearestName(name, names);
  return near.empty() ? std::string() : Sprintf("did you mean %s?", near);
}

Error WithNameHint(Error err, std::string_view name, const Line& line, const CompilerContext& ctx) {
  err.hint = NameHint(name, ctx);
  err.column = WordColumn(line.text, name);
  return err;
}

std::string FirstUnknownName(std::string_view expr, const SymbolTable& table, const ScopeList& scopes) {
  size_t i = 0;
  while (i < expr.size()) {
    // A name starts after an operator or blank, never inside a number ($ff, 10).
    if (NameStart(expr[i]) && (i == 0 || !NameChar(expr[i - 1])) && (i == 0 || expr[i - 1] != '$')) {
      size_t j = i;
      while (j < expr.size() && NameChar(expr[j])) ++j;
      std::string_view name = expr.substr(i, j - i);
      if (!table.LookupWithoutUsage(name, scopes)) return std::string(name);
      i = j;
      continue;
    }
    ++i;
  }
  return "";
}

Error UnhandledLineError(const Line& line, const std::vector<std::string_view>& words, const CompilerContext& ctx) {
  Error err = MakeError("unhandled line (no matching command)");
  if (words.empty()) return err;
  const std::string_view first = words[0];
  err.column = WordColumn(line.text, first);

  if (std::string habit = HabitHint(words); !habit.empty()) return WithHint(std::move(err), habit);
  if (std::string op = OperatorHint(words); !op.empty()) {
    err.column = WordColumn(line.text, words[3]);
    return WithHint(std::move(err), op);
  }
  // A call: name(args), or a lone name.
  const size_t paren = first.find('(');
  const std::string_view callee = paren == std::string_view::npos ? first : first.substr(0, paren);
  if (IsName(callee) && (paren != std::string_view::npos || words.size() == 1)) {
    if (std::string hint = CallHint(callee, ctx); !hint.empty()) return WithHint(std::move(err), hint);
  }
  if (IsName(first)) {
    std::string near = NearestName(first, StatementKeywords());
    if (!near.empty()) return WithHint(std::move(err), Sprintf("did you mean %s?", near));
  }
  return err;
}

}  // namespace tvx
