#include "lsp/source_index.h"

#include <cctype>

#include "preproc/pathutil.h"
#include "util/strings.h"

namespace tvx::lsp {
namespace {

// Limits that keep a pathological program from making the scan run away.
constexpr size_t kMaxFiles = 4096;

struct Word {
  std::string_view text;
  int column = 0;
};

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The words of a line: blanks separate them, and with funcSeparators also
// "(", ")" and ","; a double-quoted string stays inside its word.
std::vector<Word> SplitWords(std::string_view code, bool funcSeparators) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < code.size()) {
    auto sep = [&](char c) {
      return IsSpace(c) || (funcSeparators && (c == '(' || c == ')' || c == ','));
    };
    while (i < code.size() && sep(code[i])) ++i;
    if (i >= code.size()) break;
    size_t b = i;
    bool inString = false;
    while (i < code.size() && (inString || !sep(code[i]))) {
      if (code[i] == '"') inString = !inString;
      ++i;
    }
    words.push_back({code.substr(b, i - b), static_cast<int>(b)});
  }
  return words;
}

// The line up to a comment that starts with marker outside strings.
std::string_view CutComment(std::string_view line, std::string_view marker, bool singleQuotes) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote != 0) {
      if (c == '\\' && singleQuotes) {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || (singleQuotes && c == '\'')) {
      quote = c;
    } else if (line.compare(i, marker.size(), marker) == 0) {
      return line.substr(0, i);
    }
  }
  return line;
}

// The names in code, outside strings and number literals.
void Tokenize(std::string_view code, bool singleQuotes, std::vector<Token>& out) {
  // Views of the text: code is a view of the file's text as well.
  size_t i = 0;
  while (i < code.size()) {
    char c = code[i];
    if (c == '"' || (singleQuotes && c == '\'')) {
      size_t j = i + 1;
      while (j < code.size() && code[j] != c) j += (singleQuotes && code[j] == '\\') ? 2 : 1;
      i = j + 1;
    } else if (c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
      ++i;
      while (i < code.size() && IsIdentChar(code[i])) ++i;
    } else if (IsIdentStart(c)) {
      size_t b = i;
      while (i < code.size() && IsIdentChar(code[i])) ++i;
      out.push_back({code.substr(b, i - b), static_cast<int>(b), static_cast<int>(i - b)});
    } else {
      ++i;
    }
  }
}

std::string JoinWords(const std::vector<Word>& words, size_t from) {
  std::string s;
  for (size_t k = from; k < words.size(); ++k) {
    if (!s.empty()) s += ' ';
    s += words[k].text;
  }
  return s;
}

// "name(p1, p2)" of a SCRIPT MACRO header or a def line: the name and the
// parameter names.
bool ParseCallShape(std::string_view text, std::string& name, int& nameCol, std::vector<Param>& params,
                    int offset) {
  size_t b = 0;
  while (b < text.size() && IsSpace(text[b])) ++b;
  size_t e = b;
  while (e < text.size() && IsIdentChar(text[e])) ++e;
  if (e == b) return false;
  name = std::string(text.substr(b, e - b));
  nameCol = offset + static_cast<int>(b);
  size_t open = text.find('(', e);
  size_t close = text.find(')', e);
  if (open == std::string_view::npos) return true;
  std::string_view inside = text.substr(open + 1, (close == std::string_view::npos ? text.size() : close) - open - 1);
  for (const Word& w : SplitWords(inside, true)) {
    std::string p(w.text);
    if (size_t eq = p.find('='); eq != std::string::npos) p = std::string(TrimSpace(p.substr(0, eq)));
    if (!p.empty()) params.push_back({"in", p, ""});
  }
  return true;
}

struct Scanner {
  FileScan& scan;
  const std::string& fileName;
  std::vector<size_t> openFuncs;  // indices into scan.decls
  std::vector<std::string> doc;   // comment lines since the last statement

  size_t Add(Declaration d) {
    scan.decls.push_back(std::move(d));
    return scan.decls.size() - 1;
  }

  Declaration Decl(std::string_view name, SymbolKind kind, int line, int column, const std::string& scope) {
    Declaration d;
    d.name = std::string(name);
    d.kind = kind;
    d.scope = scope;
    d.place = {fileName, line, column, static_cast<int>(name.size())};
    return d;
  }

  std::string Scope() const { return openFuncs.empty() ? std::string() : scan.decls[openFuncs.back()].name; }

  void DeclareVariable(const std::vector<Word>& w, int line) {
    size_t k = w.size() > 2 && EqualFold(w[1].text, "CONST") ? 2 : 1;
    if (k >= w.size() || !IsIdentStart(w[k].text[0])) return;
    SymbolKind kind = k == 2 ? SymbolKind::Constant
                      : (k + 1 < w.size() && w[k + 1].text == "@") ? SymbolKind::Absolute
                                                                  : SymbolKind::Variable;
    Declaration d = Decl(w[k].text, kind, line, w[k].column, Scope());
    d.type = ToUpper(w[0].text);
    d.value = k + 2 < w.size() ? JoinWords(w, k + 2) : (kind == SymbolKind::Variable ? "0" : "");
    Add(std::move(d));
  }

  void DeclareFunction(std::string_view code, int line) {
    std::vector<Word> w = SplitWords(code, true);
    if (w.size() < 2) return;
    Declaration f = Decl(w[1].text, SymbolKind::Function, line, w[1].column, "");
    for (const std::string& d : doc) f.doc += (f.doc.empty() ? "" : "\n") + d;
    std::vector<Declaration> locals;
    for (size_t k = 2; k < w.size(); ++k) {
      std::string_view text = w[k].text;
      int col = w[k].column;
      Param p{"in", "", ""};
      size_t colon = text.find(':');
      size_t brace = text.find('{');
      if (colon != std::string_view::npos && (brace == std::string_view::npos || colon < brace)) {
        p.direction = ToLower(text.substr(0, colon));
        text.remove_prefix(colon + 1);
        col += static_cast<int>(colon + 1);
      }
      if (!text.empty() && text[0] == '{') {
        // "{BYTE name}" or "{WORD name @ addr}", its words split by the blanks.
        std::vector<Word> inner;
        std::string_view first = text.substr(1);
        if (!first.empty() && first.back() == '}') first.remove_suffix(1);
        if (!first.empty()) inner.push_back({first, col + 1});
        while (text.find('}') == std::string_view::npos && k + 1 < w.size()) {
          ++k;
          text = w[k].text;
          std::string_view t = text;
          if (!t.empty() && t.back() == '}') t.remove_suffix(1);
          if (!t.empty()) inner.push_back({t, w[k].column});
        }
        if (inner.size() >= 2 && IsIdentStart(inner[1].text[0])) {
          p.type = ToUpper(inner[0].text);
          p.name = std::string(inner[1].text);
          bool absolute = inner.size() >= 4 && inner[2].text == "@";
          Declaration local = Decl(inner[1].text, absolute ? SymbolKind::Absolute : SymbolKind::Variable, line,
                                   inner[1].column, f.name);
          local.type = p.type;
          local.value = absolute ? std::string(inner[3].text) : "0";
          locals.push_back(std::move(local));
        }
      } else {
        p.name = std::string(text);
      }
      if (!p.name.empty()) f.params.push_back(std::move(p));
    }
    openFuncs.push_back(Add(std::move(f)));
    for (Declaration& l : locals) Add(std::move(l));
  }

  void ScanLine(std::string_view raw, int line, int& block) {
    enum { None, Asm, Script };
    std::string_view trimmed = TrimSpace(raw);
    std::vector<Token>& tokens = scan.tokens[static_cast<size_t>(line)];
    scan.scope[static_cast<size_t>(line)] = Scope();
    std::string firstUpper;
    {
      size_t e = 0;
      while (e < trimmed.size() && !IsSpace(trimmed[e])) ++e;
      firstUpper = ToUpper(trimmed.substr(0, e));
    }
    if (block == Asm) {
      if (firstUpper == "ENDASM") {
        block = None;
      } else {
        Tokenize(CutComment(raw, ";", false), false, tokens);
      }
      return;
    }
    if (block == Script) {
      if (firstUpper == "ENDSCRIPT") {
        block = None;
        if (!scan.scripts.empty()) scan.scripts.back().endLine = line;
        return;
      }
      std::string_view code = CutComment(raw, "#", true);
      std::string_view t = TrimSpace(code);
      if (t.substr(0, 4) == "def " && Scope().empty()) {
        Declaration d = Decl("", SymbolKind::ScriptFunction, line, 0, "");
        int col = static_cast<int>(t.data() - raw.data()) + 4;
        if (ParseCallShape(t.substr(4), d.name, d.place.column, d.params, col)) {
          d.place.length = static_cast<int>(d.name.size());
          Add(std::move(d));
        }
      }
      Tokenize(code, true, tokens);
      return;
    }
    if (trimmed.substr(0, 2) == "//") {
      doc.push_back(std::string(TrimSpace(trimmed.substr(2))));
      return;
    }
    std::string_view code = CutComment(raw, "//", false);
    std::vector<Word> w = SplitWords(code, false);
    if (w.empty()) {
      doc.clear();
      return;
    }
    if (firstUpper[0] == '#') {
      if (firstUpper == "#DEFINE" && w.size() >= 2 && IsIdentStart(w[1].text[0])) {
        Declaration d = Decl(w[1].text, SymbolKind::Define, line, w[1].column, "");
        d.value = JoinWords(w, 2);
        Add(std::move(d));
      }
      if (firstUpper == "#INCLUDE") {
        if (w.size() >= 2) {
          scan.includes.push_back({{fileName, line, w[1].column, static_cast<int>(w[1].text.size())},
                                    std::string(w[1].text), ""});
        }
      } else if (w.size() >= 2) {
        size_t from = static_cast<size_t>(w[firstUpper == "#PRAGMA" && w.size() >= 3 ? 2 : 1].column);
        std::vector<Token> rest;
        Tokenize(code.substr(from), false, rest);
        for (Token& t : rest) t.column += static_cast<int>(from);
        tokens.insert(tokens.end(), rest.begin(), rest.end());
      }
      doc.clear();
      return;
    }
    if (firstUpper == "ASM") {
      block = Asm;
    } else if (firstUpper == "SCRIPT") {
      block = Script;
      scan.scripts.push_back({fileName, line, static_cast<int>(scan.tokens.size()) - 1, std::string(TrimSpace(code))});
      if (w.size() >= 2 && ToUpper(w[1].text) == "MACRO") {
        Declaration d = Decl("", SymbolKind::Macro, line, 0, "");
        size_t from = static_cast<size_t>(w[1].column) + w[1].text.size();
        if (ParseCallShape(code.substr(from), d.name, d.place.column, d.params, static_cast<int>(from))) {
          d.place.length = static_cast<int>(d.name.size());
          Add(std::move(d));
        }
      }
    } else if (firstUpper == "BYTE" || firstUpper == "WORD") {
      DeclareVariable(w, line);
    } else if (firstUpper == "FUNC") {
      DeclareFunction(code, line);
      scan.scope[static_cast<size_t>(line)] = Scope();
    } else if (firstUpper == "FEND") {
      for (size_t f : openFuncs) scan.decls[f].endLine = line;
      openFuncs.clear();
    } else if (firstUpper == "LABEL" && w.size() >= 2 && IsIdentStart(w[1].text[0])) {
      Add(Decl(w[1].text, SymbolKind::Label, line, w[1].column, ""));
    }
    Tokenize(code, false, tokens);
    doc.clear();
  }
};

}  // namespace

std::vector<std::string> SplitCallWords(std::string_view text) {
  std::vector<std::string> out;
  for (const Word& w : SplitWords(text, true)) out.emplace_back(w.text);
  return out;
}

const char* SymbolKindName(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::Variable: return "variable";
    case SymbolKind::Constant: return "constant";
    case SymbolKind::Absolute: return "absolute variable";
    case SymbolKind::Function: return "FUNC";
    case SymbolKind::Label: return "label";
    case SymbolKind::Define: return "define";
    case SymbolKind::ScriptFunction: return "script function";
    case SymbolKind::Macro: return "script macro";
  }
  return "symbol";
}

std::shared_ptr<const FileScan> ScanFile(const SourceFilePtr& file) {
  auto result = std::make_shared<FileScan>();
  FileScan& scan = *result;
  scan.file = file;
  scan.tokens.assign(file->lines.size(), {});
  scan.scope.assign(file->lines.size(), {});
  Scanner s{scan, file->name, {}, {}};
  int block = 0;
  for (size_t i = 0; i < file->lines.size(); ++i) {
    std::string_view raw = file->lines[i];
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    s.ScanLine(raw, static_cast<int>(i), block);
  }
  return result;
}

SourceIndex BuildSourceIndex(const std::string& mainPath, FileReader& reader, const SourceIndex* previous) {
  SourceIndex index;
  auto add = [&](const SourceFilePtr& file) {
    std::shared_ptr<const FileScan> scan;
    if (previous != nullptr) {
      auto it = previous->files.find(file->name);
      if (it != previous->files.end() && it->second->file->content == file->content) scan = it->second;
    }
    if (!scan) scan = ScanFile(file);
    index.files[file->name] = scan;
    index.fileOrder.push_back(file->name);
    index.decls.insert(index.decls.end(), scan->decls.begin(), scan->decls.end());
    index.includes.insert(index.includes.end(), scan->includes.begin(), scan->includes.end());
    index.scripts.insert(index.scripts.end(), scan->scripts.begin(), scan->scripts.end());
  };
  Result<SourceFilePtr> main = reader.ReadFile(mainPath, "");
  if (!main.ok()) return index;
  add(*main);
  // Includes found while scanning are followed in turn; the list grows.
  for (size_t i = 0; i < index.includes.size() && index.files.size() < kMaxFiles; ++i) {
    std::string spec = index.includes[i].spec;
    Result<SourceFilePtr> file = reader.ReadFile(spec, DirPath(index.includes[i].place.file));
    if (!file.ok()) continue;
    index.includes[i].target = (*file)->name;
    if (index.files.count((*file)->name) == 0) add(*file);
  }
  return index;
}

const Declaration* SourceIndex::Resolve(std::string_view name, std::string_view scope) const {
  const Declaration* global = nullptr;
  for (const Declaration& d : decls) {
    if (d.name != name) continue;
    if (!scope.empty() && d.scope == scope) return &d;
    if (d.scope.empty() && global == nullptr) global = &d;
  }
  return global;
}

const Token* SourceIndex::At(const std::string& file, int line, int column, std::string* scope) const {
  auto it = files.find(file);
  if (it == files.end() || line < 0 || static_cast<size_t>(line) >= it->second->tokens.size()) return nullptr;
  for (const Token& t : it->second->tokens[static_cast<size_t>(line)]) {
    if (column >= t.column && column <= t.column + t.length) {
      if (scope != nullptr) *scope = it->second->scope[static_cast<size_t>(line)];
      return &t;
    }
  }
  return nullptr;
}

std::vector<Occurrence> SourceIndex::UsesOf(const Declaration& decl) const {
  std::vector<Occurrence> out;
  for (const std::string& name : fileOrder) {
    const FileScan& scan = *files.find(name)->second;
    for (size_t line = 0; line < scan.tokens.size(); ++line) {
      for (const Token& t : scan.tokens[line]) {
        if (t.name != decl.name || Resolve(t.name, scan.scope[line]) != &decl) continue;
        out.push_back({{name, static_cast<int>(line), t.column, t.length}, scan.scope[line]});
      }
    }
  }
  return out;
}

std::string SourceIndex::ScopeAt(const std::string& file, int line) const {
  auto it = files.find(file);
  if (it == files.end() || line < 0 || static_cast<size_t>(line) >= it->second->scope.size()) return "";
  return it->second->scope[static_cast<size_t>(line)];
}

const IncludeLink* SourceIndex::IncludeAt(const std::string& file, int line) const {
  for (const IncludeLink& l : includes) {
    if (l.place.file == file && l.place.line == line) return &l;
  }
  return nullptr;
}

}  // namespace tvx::lsp
