#include "lsp/server.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "lsp/completion_words.h"
#include "lsp/embedded_cache.h"
#include "lsp/overlay_reader.h"
#include "lsp/save_check.h"
#include "lsp/statement_code.h"
#include "lsp/uri.h"
#include "preproc/embeddedlib.h"
#include "preproc/hybridfilereader.h"
#include "preproc/pathutil.h"
#include "util/strings.h"

namespace tvx::lsp {

using Json = nlohmann::json;

namespace {

// JSON-RPC error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;

// An error to answer a request with.
struct RpcError {
  int code;
  std::string message;
};

// The FUNCs of every file of the embedded library, scanned once: what
// completion offers before the program includes the file.
const std::vector<Declaration>& LibraryFunctions() {
  static const std::vector<Declaration> kFuncs = [] {
    std::vector<Declaration> out;
    for (const auto& [path, content] : EmbeddedFiles()) {
      if (!EndsWith(path, ".tvx")) continue;
      std::string name = std::string(kEmbeddedDir) + "/" + path.substr(path.find('/') + 1);
      auto scan = ScanFile(NewSourceFile(name, std::string(content)));
      for (const Declaration& d : scan->decls) {
        if (d.kind == SymbolKind::Function) out.push_back(d);
      }
    }
    return out;
  }();
  return kFuncs;
}

// LSP 3.17 symbol and completion kinds.
constexpr int kSymFunction = 12, kSymVariable = 13, kSymConstant = 14, kSymNamespace = 3, kSymKey = 20;
constexpr int kSymModule = 2;
constexpr int kItemFunction = 3, kItemVariable = 6, kItemConstant = 21, kItemKeyword = 14, kItemModule = 9;
constexpr int kItemReference = 18;

// Columns: the protocol counts UTF-16 code units, the index bytes.
int Utf16Column(std::string_view line, int byteCol) {
  int units = 0;
  for (int i = 0; i < byteCol && static_cast<size_t>(i) < line.size(); ++i) {
    auto c = static_cast<unsigned char>(line[static_cast<size_t>(i)]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

int ByteColumn(std::string_view line, int utf16) {
  int units = 0;
  size_t i = 0;
  for (; i < line.size() && units < utf16; ++i) {
    auto c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
  return static_cast<int>(i);
}

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool ValidIdentifier(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s) {
    if (!IsIdentChar(c)) return false;
  }
  return true;
}

}  // namespace

struct Server::Impl {
  Server& self;
  Send send;
  ServerOptions options;
  bool initialized = false;
  std::string libPath;
  std::map<std::string, std::string> open;      // path -> text
  std::map<std::string, std::string> uriOf;     // path -> the URI the editor used
  std::map<std::string, std::unique_ptr<ProgramState>> programs;  // by main path

  Impl(Server& s, Send snd, ServerOptions opts) : self(s), send(std::move(snd)), options(std::move(opts)) {
    const char* lib = std::getenv("TVXLIBPATH");
    libPath = lib != nullptr ? lib : "";
  }

  // ---- messages out

  void Respond(const Json& id, Json result) {
    Json msg = {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
    send(msg.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

  void RespondError(const Json& id, int code, const std::string& message) {
    Json msg = {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
    send(msg.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

  void Notify(const std::string& method, Json params) {
    Json msg = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    send(msg.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

  // ---- files and places

  std::string UriFor(const std::string& file) {
    if (auto it = uriOf.find(file); it != uriOf.end()) return it->second;
    if (StartsWith(file, kEmbeddedDir)) {
      Result<std::string> path = CacheEmbeddedFile(file, options.cacheDir);
      if (path.ok()) return PathToUri(*path);
    }
    return PathToUri(file);
  }

  std::string_view LineText(const SourceIndex& index, const std::string& file, int line) {
    auto it = index.files.find(file);
    if (it == index.files.end() || line < 0 || static_cast<size_t>(line) >= it->second->file->lines.size()) return {};
    std::string_view t = it->second->file->lines[static_cast<size_t>(line)];
    if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
    return t;
  }

  Json Range(std::string_view text, int line, int col, int endCol) {
    return {{"start", {{"line", line}, {"character", Utf16Column(text, col)}}},
            {"end", {{"line", line}, {"character", Utf16Column(text, endCol)}}}};
  }

  Json Location(const SourceIndex& index, const Place& p) {
    std::string_view text = LineText(index, p.file, p.line);
    return {{"uri", UriFor(p.file)}, {"range", Range(text, p.line, p.column, p.column + p.length)}};
  }

  // ---- analysis

  // The program an open document belongs to: the open document whose
  // program includes it, else its own.
  std::string MainFor(const std::string& path) {
    for (auto& [main, prog] : programs) {
      if (main != path && open.count(main) && prog->index.files.count(path)) return main;
    }
    return path;
  }

  ProgramState& Analyze(const std::string& mainPath) {
    auto& slot = programs[mainPath];
    if (!slot) slot = std::make_unique<ProgramState>();
    ProgramState& prog = *slot;
    prog.mainPath = mainPath;
    OverlayReader reader(open, libPath);
    prog.analysis = AnalyzeProgram(mainPath, reader);
    prog.index = BuildSourceIndex(mainPath, reader, &prog.index);
    bool clean = true;
    for (const Diagnostic& d : prog.analysis.diagnostics) clean = clean && d.severity != Severity::Error;
    if (clean) {
      prog.lastGood = prog.index;
      prog.haveLastGood = true;
    }
    return prog;
  }

  Json DiagnosticJson(const ProgramState& prog, const Diagnostic& d, const std::string& file) {
    int line = d.line > 0 ? d.line - 1 : 0;
    std::string_view text = LineText(prog.index, file, line);
    int col = d.column > 0 ? d.column - 1 : 0;
    int end = d.endColumn > 0 ? d.endColumn - 1 : 0;
    if (d.column <= 0) {
      // The word the message quotes, else the statement without its indent.
      WordSpan w = FindQuotedWord(text, d.message);
      if (w.length > 0) {
        col = w.column;
        end = w.column + w.length;
      } else {
        size_t b = text.find_first_not_of(" \t");
        std::string_view code = text.substr(0, text.find("//"));
        size_t e = code.find_last_not_of(" \t");
        col = b == std::string_view::npos ? 0 : static_cast<int>(b);
        end = e == std::string_view::npos || static_cast<int>(e) < col ? static_cast<int>(text.size())
                                                                        : static_cast<int>(e) + 1;
      }
    } else if (end <= col) {
      end = col + 1;
    }
    int severity = d.severity == Severity::Error ? 1 : d.severity == Severity::Warning ? 2 : d.severity == Severity::Hint ? 4 : 3;
    Json j = {{"range", Range(text, line, col, end)}, {"severity", severity}, {"source", "tevix"}, {"message", d.message}};
    if (!d.related.empty()) {
      Json rel = Json::array();
      for (const Diagnostic& r : d.related) {
        std::string rf = r.file.empty() ? file : r.file;
        int rl = r.line > 0 ? r.line - 1 : line;
        std::string_view rt = LineText(prog.index, rf, rl);
        rel.push_back({{"location", {{"uri", UriFor(rf)}, {"range", Range(rt, rl, 0, static_cast<int>(rt.size()))}}},
                       {"message", r.message}});
      }
      j["relatedInformation"] = std::move(rel);
    }
    return j;
  }

  // The 1-based line of the main file's #INCLUDE through which file is read
  // (1 when there is none).
  static int IncludeLineFor(const SourceIndex& index, std::string file, const std::string& mainPath) {
    for (int depth = 0; depth < 64; ++depth) {
      const IncludeLink* via = nullptr;
      for (const IncludeLink& l : index.includes) {
        if (l.target == file) {
          via = &l;
          break;
        }
      }
      if (via == nullptr) return 1;
      if (via->place.file == mainPath) return via->place.line + 1;
      file = via->place.file;
    }
    return 1;
  }

  void Publish(ProgramState& prog, const std::vector<Diagnostic>& extra = {}) {
    std::map<std::string, Json> byFile;
    byFile[prog.mainPath] = Json::array();
    for (const auto& [file, had] : prog.published) {
      if (had) byFile[file] = Json::array();
    }
    auto add = [&](const Diagnostic& d) {
      std::string file = d.file.empty() ? prog.mainPath : d.file;
      if (StartsWith(file, kEmbeddedDir)) {
        // A message about a library file (often caused by the program, as a
        // missing define) is shown at the #INCLUDE that brings it in.
        Diagnostic shown = d;
        shown.message = file + ":" + std::to_string(d.line) + ": " + d.message;
        shown.file = prog.mainPath;
        shown.line = IncludeLineFor(prog.index, file, prog.mainPath);
        shown.column = shown.endColumn = 0;
        byFile[prog.mainPath].push_back(DiagnosticJson(prog, shown, prog.mainPath));
        return;
      }
      byFile[file].push_back(DiagnosticJson(prog, d, file));
    };
    for (const Diagnostic& d : prog.analysis.diagnostics) add(d);
    for (const Diagnostic& d : extra) add(d);
    for (auto& [file, list] : byFile) {
      prog.published[file] = !list.empty();
      Notify("textDocument/publishDiagnostics", {{"uri", UriFor(file)}, {"diagnostics", std::move(list)}});
    }
  }

  // ---- requests

  std::string PathOf(const Json& params) { return CanonicalPath(UriToPath(params.at("textDocument").at("uri").get<std::string>())); }

  static std::string CanonicalPath(const std::string& p) {
    Result<std::string> abs = AbsolutePath(p);
    return abs.ok() ? *abs : p;
  }

  ProgramState* ProgramFor(const std::string& path) {
    auto it = programs.find(MainFor(path));
    if (it == programs.end()) return nullptr;
    return it->second.get();
  }

  // The declaration at a position: from the current index, else from the
  // last good one.
  struct Target {
    const SourceIndex* index = nullptr;
    const Declaration* decl = nullptr;
    const Token* token = nullptr;
    int line = 0;
  };

  Target DeclAt(ProgramState& prog, const std::string& path, const Json& pos) {
    Target t;
    int line = pos.at("line").get<int>();
    for (const SourceIndex* idx : {&prog.index, prog.haveLastGood ? &prog.lastGood : nullptr}) {
      if (idx == nullptr) continue;
      std::string_view text = LineText(prog.index, path, line);
      int col = ByteColumn(text, pos.at("character").get<int>());
      std::string scope;
      const Token* tok = prog.index.At(path, line, col, &scope);
      if (tok == nullptr) return t;
      t.token = tok;
      t.line = line;
      if (const Declaration* d = idx->Resolve(tok->name, scope)) {
        t.index = idx;
        t.decl = d;
        return t;
      }
    }
    return t;
  }

  Json Definition(const Json& params) {
    std::string path = PathOf(params);
    ProgramState* prog = ProgramFor(path);
    if (prog == nullptr) return nullptr;
    int line = params.at("position").at("line").get<int>();
    if (const IncludeLink* inc = prog->index.IncludeAt(path, line); inc != nullptr && !inc->target.empty()) {
      return {{"uri", UriFor(inc->target)}, {"range", Range("", 0, 0, 0)}};
    }
    Target t = DeclAt(*prog, path, params.at("position"));
    if (t.decl == nullptr) return nullptr;
    return Location(*t.index, t.decl->place);
  }

  Json References(const Json& params) {
    std::string path = PathOf(params);
    ProgramState* prog = ProgramFor(path);
    Json out = Json::array();
    if (prog == nullptr) return out;
    Target t = DeclAt(*prog, path, params.at("position"));
    if (t.decl == nullptr || t.index != &prog->index) return out;
    bool withDecl = params.contains("context") ? params["context"].value("includeDeclaration", true) : true;
    for (const Occurrence& o : prog->index.UsesOf(*t.decl)) {
      bool isDecl = o.place.file == t.decl->place.file && o.place.line == t.decl->place.line &&
                    o.place.column == t.decl->place.column;
      if (isDecl && !withDecl) continue;
      out.push_back(Location(prog->index, o.place));
    }
    return out;
  }

  static std::string ParamList(const Declaration& d) {
    std::string s;
    for (const Param& p : d.params) {
      if (!s.empty()) s += ", ";
      if (d.kind == SymbolKind::Function && p.direction != "in") s += p.direction + ":";
      s += p.type.empty() ? p.name : "{" + p.type + " " + p.name + "}";
    }
    return s;
  }

  static std::string Signature(const Declaration& d) {
    std::string head = d.kind == SymbolKind::Function ? "FUNC " : d.kind == SymbolKind::Macro ? "@" : "def ";
    return head + d.name + "(" + ParamList(d) + ")";
  }

  std::string Describe(const SourceIndex& index, const Declaration& d) {
    std::string md;
    std::string where = d.scope.empty() ? "global" : "local of FUNC " + d.scope;
    switch (d.kind) {
      case SymbolKind::Variable:
        md = "```tevix\n" + d.type + " " + d.name + (d.value.empty() ? "" : " = " + d.value) + "\n```\n" + d.type +
             " variable, " + where;
        break;
      case SymbolKind::Absolute:
        md = "```tevix\n" + d.type + " " + d.name + " @ " + d.value + "\n```\n" + d.type + " absolute variable at " +
             d.value + ", " + where;
        break;
      case SymbolKind::Constant:
        md = "```tevix\n" + d.type + " CONST " + d.name + " = " + d.value + "\n```\n" + d.type + " constant, value " +
             d.value + ", " + where;
        break;
      case SymbolKind::Define:
        md = "```tevix\n#DEFINE " + d.name + (d.value.empty() ? "" : " " + d.value) + "\n```\ndefine";
        break;
      case SymbolKind::Label:
        md = "```tevix\nLABEL " + d.name + "\n```\nlabel";
        break;
      case SymbolKind::Function:
      case SymbolKind::Macro:
      case SymbolKind::ScriptFunction: {
        md = "```tevix\n" + Signature(d) + "\n```\n" + SymbolKindName(d.kind);
        for (const Param& p : d.params) {
          md += "\n- `" + p.name + "`";
          if (d.kind != SymbolKind::Function) continue;
          md += ": " + p.direction;
          if (!p.type.empty()) {
            md += ", " + p.type + " local";
          } else if (const Declaration* g = index.Resolve(p.name, d.name)) {
            md += ", " + (g->type.empty() ? std::string(SymbolKindName(g->kind)) : g->type) + " " +
                  (g->scope.empty() ? "global" : "local");
          }
        }
        if (!d.doc.empty()) md += "\n\n" + d.doc;
        break;
      }
    }
    std::string file = d.place.file;
    md += "\n\n*" + file.substr(file.rfind('/') + 1) + ":" + std::to_string(d.place.line + 1) + "*";
    return md;
  }

  Json Hover(const Json& params) {
    std::string path = PathOf(params);
    ProgramState* prog = ProgramFor(path);
    if (prog == nullptr) return nullptr;
    const Json& pos = params.at("position");
    Target t = DeclAt(*prog, path, pos);
    if (t.decl != nullptr) {
      std::string_view text = LineText(prog->index, path, t.line);
      return {{"contents", {{"kind", "markdown"}, {"value", Describe(*t.index, *t.decl)}}},
              {"range", Range(text, t.line, t.token->column, t.token->column + t.token->length)}};
    }
    if (!prog->analysis.compiled) return nullptr;
    std::string code = StatementCodeMarkdown(prog->analysis.program, path, pos.at("line").get<int>() + 1);
    if (code.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", code}}}};
  }

  Json DocumentSymbols(const Json& params) {
    std::string path = PathOf(params);
    ProgramState* prog = ProgramFor(path);
    Json out = Json::array();
    if (prog == nullptr) return out;
    const SourceIndex& index = prog->index;
    auto symbol = [&](const Declaration& d, int kind, int lastLine) {
      std::string_view text = LineText(index, path, d.place.line);
      std::string_view lastText = LineText(index, path, lastLine);
      Json sel = Range(text, d.place.line, d.place.column, d.place.column + d.place.length);
      Json full = {{"start", {{"line", d.place.line}, {"character", 0}}},
                   {"end", {{"line", lastLine}, {"character", Utf16Column(lastText, static_cast<int>(lastText.size()))}}}};
      std::string detail = d.kind == SymbolKind::Function ? Signature(d) : d.type.empty() ? SymbolKindName(d.kind) : d.type;
      return Json{{"name", d.name}, {"detail", detail}, {"kind", kind}, {"range", full}, {"selectionRange", sel}};
    };
    std::map<std::string, size_t> funcAt;
    for (const Declaration& d : index.decls) {
      if (d.place.file != path) continue;
      int kind = d.kind == SymbolKind::Function ? kSymFunction
                 : d.kind == SymbolKind::Constant || d.kind == SymbolKind::Define ? kSymConstant
                 : d.kind == SymbolKind::Label ? kSymKey
                 : d.kind == SymbolKind::Macro || d.kind == SymbolKind::ScriptFunction ? kSymFunction
                                                                                       : kSymVariable;
      int last = d.kind == SymbolKind::Function && d.endLine >= 0 ? d.endLine : d.place.line;
      Json s = symbol(d, kind, last);
      if (!d.scope.empty() && funcAt.count(d.scope)) {
        Json& parent = out[funcAt[d.scope]];
        if (!parent.contains("children")) parent["children"] = Json::array();
        parent["children"].push_back(std::move(s));
        continue;
      }
      if (d.kind == SymbolKind::Function) funcAt[d.name] = out.size();
      out.push_back(std::move(s));
    }
    for (const ScriptBlock& b : index.scripts) {
      if (b.file != path) continue;
      std::string_view text = LineText(index, path, b.line);
      std::string_view lastText = LineText(index, path, b.endLine);
      Json full = {{"start", {{"line", b.line}, {"character", 0}}},
                   {"end", {{"line", b.endLine}, {"character", Utf16Column(lastText, static_cast<int>(lastText.size()))}}}};
      out.push_back({{"name", b.title}, {"kind", kSymNamespace}, {"range", full},
                     {"selectionRange", Range(text, b.line, 0, static_cast<int>(text.size()))}});
    }
    (void)kSymModule;
    return out;
  }

  Json Completion(const Json& params) {
    std::string path = PathOf(params);
    ProgramState* prog = ProgramFor(path);
    Json items = Json::array();
    const Json& pos = params.at("position");
    int line = pos.at("line").get<int>();
    std::string_view text = open.count(path) ? LineOf(open[path], line) : std::string_view();
    std::string_view before = text.substr(0, static_cast<size_t>(ByteColumn(text, pos.at("character").get<int>())));
    std::string_view t = TrimSpace(before);
    auto word = [&](const std::string& label, int kind, const std::string& detail) {
      Json item = {{"label", label}, {"kind", kind}};
      if (!detail.empty()) item["detail"] = detail;
      items.push_back(std::move(item));
    };
    if (StartsWith(ToUpper(t), "#PRAGMA")) {
      for (const char* p : PragmaNames()) word(p, kItemConstant, "pragma");
      return items;
    }
    if (!t.empty() && t[0] == '#' && t.find(' ') == std::string_view::npos) {
      for (const char* d : DirectiveNames()) word(d, kItemKeyword, "directive");
      return items;
    }
    for (const char* k : KeywordNames()) word(k, kItemKeyword, "");
    if (prog == nullptr) return items;
    std::string scope = prog->index.ScopeAt(path, line);
    std::set<std::string> seen;
    for (const SourceIndex* idx : {&prog->index, prog->haveLastGood ? &prog->lastGood : nullptr}) {
      if (idx == nullptr) continue;
      for (const Declaration& d : idx->decls) {
        if (!d.scope.empty() && d.scope != scope) continue;
        if (!seen.insert(d.name).second) continue;
        int kind = d.kind == SymbolKind::Function || d.kind == SymbolKind::Macro || d.kind == SymbolKind::ScriptFunction
                       ? kItemFunction
                   : d.kind == SymbolKind::Constant || d.kind == SymbolKind::Define ? kItemConstant
                   : d.kind == SymbolKind::Label ? kItemReference
                                                 : kItemVariable;
        std::string detail = d.kind == SymbolKind::Function || d.kind == SymbolKind::Macro ||
                                     d.kind == SymbolKind::ScriptFunction
                                 ? Signature(d)
                             : d.type.empty() ? std::string(SymbolKindName(d.kind))
                                              : d.type + " " + SymbolKindName(d.kind);
        word(d.name, kind, detail);
      }
    }
    // Library routines of files not included yet, with the include they need.
    for (const Declaration& d : LibraryFunctions()) {
      if (!seen.insert(d.name).second) continue;
      std::string file = d.place.file.substr(std::string(kEmbeddedDir).size() + 1);
      word(d.name, kItemFunction, Signature(d) + " (#INCLUDE <" + file + ">)");
    }
    (void)kItemModule;
    return items;
  }

  static std::string_view LineOf(std::string_view text, int line) {
    for (int i = 0; i < line; ++i) {
      size_t nl = text.find('\n');
      if (nl == std::string_view::npos) return {};
      text.remove_prefix(nl + 1);
    }
    std::string_view l = text.substr(0, text.find('\n'));
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  }

  Json SignatureHelp(const Json& params) {
    std::string path = PathOf(params);
    ProgramState* prog = ProgramFor(path);
    if (prog == nullptr || !open.count(path)) return nullptr;
    const Json& pos = params.at("position");
    int line = pos.at("line").get<int>();
    std::string_view text = LineOf(open[path], line);
    std::string_view before = text.substr(0, static_cast<size_t>(ByteColumn(text, pos.at("character").get<int>())));
    // The innermost "(" still open before the cursor, outside strings.
    std::vector<size_t> opens;
    bool inString = false;
    for (size_t i = 0; i < before.size(); ++i) {
      char c = before[i];
      if (c == '"') inString = !inString;
      if (inString) continue;
      if (c == '(') opens.push_back(i);
      if (c == ')' && !opens.empty()) opens.pop_back();
    }
    if (opens.empty()) return nullptr;
    size_t paren = opens.back();
    size_t e = paren;
    while (e > 0 && before[e - 1] == ' ') --e;
    size_t b = e;
    while (b > 0 && IsIdentChar(before[b - 1])) --b;
    std::string name(before.substr(b, e - b));
    std::string scope = prog->index.ScopeAt(path, line);
    const Declaration* d = prog->index.Resolve(name, scope);
    if ((d == nullptr || d->params.empty()) && prog->haveLastGood) d = prog->lastGood.Resolve(name, scope);
    if (d == nullptr || (d->kind != SymbolKind::Function && d->kind != SymbolKind::Macro &&
                         d->kind != SymbolKind::ScriptFunction)) {
      return nullptr;
    }
    std::string_view args = before.substr(paren + 1);
    std::vector<std::string> words = SplitCallWords(args);
    int active = static_cast<int>(words.size());
    if (!args.empty() && args.back() != ' ' && args.back() != ',' && active > 0) --active;
    Json paramsJson = Json::array();
    for (const Param& p : d->params) {
      std::string label = d->kind == SymbolKind::Function && p.direction != "in" ? p.direction + ":" + p.name : p.name;
      paramsJson.push_back({{"label", label}});
    }
    Json sig = {{"label", Signature(*d)}, {"parameters", paramsJson}};
    if (!d->doc.empty()) sig["documentation"] = d->doc;
    return {{"signatures", Json::array({sig})}, {"activeSignature", 0}, {"activeParameter", active}};
  }

  Json Rename(const Json& params, bool prepareOnly) {
    std::string path = PathOf(params);
    ProgramState* prog = ProgramFor(path);
    if (prog == nullptr) throw RpcError{kRequestFailed, "no program is open for this file"};
    Target t = DeclAt(*prog, path, params.at("position"));
    if (t.decl == nullptr || t.index != &prog->index) {
      if (prepareOnly) return nullptr;
      throw RpcError{kRequestFailed, "no symbol to rename here"};
    }
    std::vector<Occurrence> uses = prog->index.UsesOf(*t.decl);
    for (const Occurrence& o : uses) {
      if (StartsWith(o.place.file, kEmbeddedDir)) {
        throw RpcError{kRequestFailed, "'" + t.decl->name + "' is used in the embedded library, which cannot be changed"};
      }
    }
    if (prepareOnly) {
      std::string_view text = LineText(prog->index, path, t.line);
      return {{"range", Range(text, t.line, t.token->column, t.token->column + t.token->length)},
              {"placeholder", t.decl->name}};
    }
    std::string newName = params.at("newName").get<std::string>();
    if (!ValidIdentifier(newName)) throw RpcError{kInvalidParams, "'" + newName + "' is not a valid name"};
    Json changes = Json::object();
    for (const Occurrence& o : uses) {
      std::string_view text = LineText(prog->index, o.place.file, o.place.line);
      changes[UriFor(o.place.file)].push_back(
          {{"range", Range(text, o.place.line, o.place.column, o.place.column + o.place.length)}, {"newText", newName}});
    }
    return {{"changes", changes}};
  }

  // ---- documents

  void Changed(const std::string& path) {
    std::string main = MainFor(path);
    ProgramState& prog = Analyze(main);
    Publish(prog);
  }

  void DidSave(const std::string& path) {
    if (!options.assembleOnSave) return;
    std::string main = MainFor(path);
    auto it = programs.find(main);
    if (it == programs.end() || !it->second->analysis.compiled) return;
    std::vector<Diagnostic> extra = AssemblerDiagnostics(it->second->analysis.program);
    if (!extra.empty()) Publish(*it->second, extra);
  }

  // ---- dispatch

  Json InitializeResult() {
    Json triggers = Json::array({"(", ",", " "});
    return {{"capabilities",
             {{"positionEncoding", "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"hoverProvider", true},
              {"documentSymbolProvider", true},
              {"completionProvider", {{"triggerCharacters", Json::array({"#", "@"})}}},
              {"signatureHelpProvider", {{"triggerCharacters", triggers}}},
              {"renameProvider", {{"prepareProvider", true}}}}},
            {"serverInfo", {{"name", "tevix"}}}};
  }

  Json Request(const std::string& method, const Json& params) {
    if (method == "initialize") {
      initialized = true;
      return InitializeResult();
    }
    if (!initialized) throw RpcError{kServerNotInitialized, "the server is not initialized"};
    if (method == "shutdown") {
      self.shutdown_ = true;
      return nullptr;
    }
    if (self.shutdown_) throw RpcError{kInvalidRequest, "the server is shut down"};
    if (method == "textDocument/definition") return Definition(params);
    if (method == "textDocument/references") return References(params);
    if (method == "textDocument/hover") return Hover(params);
    if (method == "textDocument/documentSymbol") return DocumentSymbols(params);
    if (method == "textDocument/completion") return Completion(params);
    if (method == "textDocument/signatureHelp") return SignatureHelp(params);
    if (method == "textDocument/prepareRename") return Rename(params, true);
    if (method == "textDocument/rename") return Rename(params, false);
    throw RpcError{kMethodNotFound, "unknown method " + method};
  }

  void Notification(const std::string& method, const Json& params) {
    if (method == "exit") {
      self.exited_ = true;
      return;
    }
    if (!initialized || self.shutdown_) return;
    if (method == "textDocument/didOpen") {
      const Json& doc = params.at("textDocument");
      std::string uri = doc.at("uri").get<std::string>();
      std::string path = CanonicalPath(UriToPath(uri));
      open[path] = doc.at("text").get<std::string>();
      uriOf[path] = uri;
      Changed(path);
    } else if (method == "textDocument/didChange") {
      std::string path = PathOf(params);
      if (!open.count(path)) return;
      for (const Json& c : params.at("contentChanges")) {
        if (!c.contains("range")) {
          open[path] = c.at("text").get<std::string>();
        } else {
          ApplyEdit(open[path], c.at("range"), c.at("text").get<std::string>());
        }
      }
      Changed(path);
    } else if (method == "textDocument/didClose") {
      std::string path = PathOf(params);
      open.erase(path);
      uriOf.erase(path);
      if (auto it = programs.find(path); it != programs.end()) {
        for (auto& [file, had] : it->second->published) {
          if (had) Notify("textDocument/publishDiagnostics", {{"uri", UriFor(file)}, {"diagnostics", Json::array()}});
        }
        programs.erase(it);
      }
    } else if (method == "textDocument/didSave") {
      DidSave(PathOf(params));
    }
  }

  // An incremental change (sent by clients that ignore the full-text sync).
  static void ApplyEdit(std::string& text, const Json& r, const std::string& with) {
    auto offset = [&](const Json& p) {
      int line = p.at("line").get<int>();
      size_t at = 0;
      for (int i = 0; i < line && at <= text.size(); ++i) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) return text.size();
        at = nl + 1;
      }
      size_t end = text.find('\n', at);
      std::string_view l(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
      return at + static_cast<size_t>(ByteColumn(l, p.at("character").get<int>()));
    };
    size_t b = offset(r.at("start")), e = offset(r.at("end"));
    if (e < b) std::swap(b, e);
    text.replace(b, e - b, with);
  }

  void Handle(const std::string& body) {
    Json msg = Json::parse(body, nullptr, false);
    if (msg.is_discarded()) {
      RespondError(nullptr, kParseError, "parse error: the message is not JSON");
      return;
    }
    bool hasId = msg.is_object() && msg.contains("id") && (msg["id"].is_number_integer() || msg["id"].is_string());
    Json id = hasId ? msg["id"] : Json(nullptr);
    if (!msg.is_object() || !msg.contains("method") || !msg["method"].is_string() ||
        (msg.contains("id") && !hasId)) {
      // A response to a request of ours (none are sent) is ignored.
      if (msg.is_object() && hasId && (msg.contains("result") || msg.contains("error"))) return;
      RespondError(id, kInvalidRequest, "invalid request");
      return;
    }
    std::string method = msg["method"].get<std::string>();
    Json params = msg.contains("params") ? msg["params"] : Json::object();
    if (!hasId) {
      try {
        Notification(method, params);
      } catch (const std::exception&) {
        // A notification has no answer; a malformed one is dropped.
      }
      return;
    }
    try {
      Respond(id, Request(method, params));
    } catch (const RpcError& e) {
      RespondError(id, e.code, e.message);
    } catch (const Json::exception& e) {
      RespondError(id, kInvalidParams, std::string("invalid params: ") + e.what());
    } catch (const std::exception& e) {
      RespondError(id, kInternalError, e.what());
    }
  }
};

Server::Server(Send send, ServerOptions options) : impl_(std::make_unique<Impl>(*this, std::move(send), std::move(options))) {}
Server::~Server() = default;

void Server::Handle(const std::string& body) { impl_->Handle(body); }

void Server::HandleBadFrame(const std::string& why) { impl_->RespondError(nullptr, kInvalidRequest, why); }

const ProgramState* Server::ProgramOf(const std::string& path) const {
  auto it = impl_->programs.find(impl_->MainFor(path));
  return it == impl_->programs.end() ? nullptr : it->second.get();
}

}  // namespace tvx::lsp
