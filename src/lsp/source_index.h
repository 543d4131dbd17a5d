// The declarations and name uses of a program's source files, found by a
// scan of their lines: what definitions, references, hover, the outline,
// completion and rename are answered from. The scan reads the files as
// written (directives, comments and all), so it also serves texts that do
// not compile.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "preproc/filereader.h"

namespace tvx::lsp {

enum class SymbolKind { Variable, Constant, Absolute, Function, Label, Define, ScriptFunction, Macro };

// "variable", "constant", ... as shown in a hover.
const char* SymbolKindName(SymbolKind kind);

struct Place {
  std::string file;  // the resolved name, as the compiler names it
  int line = 0;      // 0-based
  int column = 0;    // 0-based byte column
  int length = 0;    // bytes
};

struct Param {
  std::string direction;  // "in", "out" or "io"
  std::string name;
  std::string type;       // "BYTE" or "WORD" for a local declared in braces, else empty
};

struct Declaration {
  std::string name;
  SymbolKind kind = SymbolKind::Variable;
  std::string type;   // "BYTE" or "WORD" where the kind has one
  std::string value;  // initial value, constant value, address or define text, as written
  std::string scope;  // the FUNC whose local it is; empty for a global
  Place place;        // the name in its declaring line
  int endLine = -1;   // a FUNC: the line of its FEND (0-based); -1 while open
  std::vector<Param> params;  // a FUNC, a macro or a script function
  std::string doc;            // the comment lines right above a FUNC
};

// One use of a name (declarations included).
struct Occurrence {
  Place place;
  std::string scope;  // the innermost open FUNC where it stands
};

// An #INCLUDE line and the file it names.
struct IncludeLink {
  Place place;         // the included name in the line
  std::string spec;    // as written
  std::string target;  // the resolved name, empty when it could not be read
};

struct Token {
  std::string_view name;  // a view of the file's text
  int column = 0;
  int length = 0;
};

// A SCRIPT block: its first and last line.
struct ScriptBlock {
  std::string file;
  int line = 0;
  int endLine = 0;
  std::string title;  // "SCRIPT", "SCRIPT LIBRARY" or "SCRIPT MACRO name"
};

// One file as scanned: what it declares, and per line its names and the
// FUNC open there. A scan depends on the file's text alone, so an index
// built again takes the scans of unchanged files over.
struct FileScan {
  SourceFilePtr file;  // holds the text the tokens view
  std::vector<Declaration> decls;
  std::vector<IncludeLink> includes;
  std::vector<ScriptBlock> scripts;
  std::vector<std::vector<Token>> tokens;
  std::vector<std::string> scope;
};

struct SourceIndex {
  // The files' declarations, includes and SCRIPT blocks, in file order.
  std::vector<Declaration> decls;
  std::vector<ScriptBlock> scripts;
  std::vector<IncludeLink> includes;
  std::map<std::string, std::shared_ptr<const FileScan>, std::less<>> files;  // by resolved name
  std::vector<std::string> fileOrder;                  // main file first, then as included

  // The declaration a name used in scope means: a local of that FUNC
  // first, then a global; nullptr when there is none.
  const Declaration* Resolve(std::string_view name, std::string_view scope) const;
  // The name under a 0-based byte column of a line (nullptr when none).
  const Token* At(const std::string& file, int line, int column, std::string* scope) const;
  // Every use that resolves to decl, in file order.
  std::vector<Occurrence> UsesOf(const Declaration& decl) const;
  // The FUNC open at a line of a file ("" outside functions).
  std::string ScopeAt(const std::string& file, int line) const;
  // The #INCLUDE whose line is this one, or nullptr.
  const IncludeLink* IncludeAt(const std::string& file, int line) const;
};

// The words of a call's argument text as FUNC lines and calls split them:
// blanks, "(", ")" and "," separate, strings stay whole.
std::vector<std::string> SplitCallWords(std::string_view text);

// Scans the main file and every file it includes (read through reader,
// each once, whether or not its #IFDEF region is active). Files whose text
// is the same as in previous are not scanned again.
SourceIndex BuildSourceIndex(const std::string& mainPath, FileReader& reader, const SourceIndex* previous = nullptr);

// One file's lines scanned.
std::shared_ptr<const FileScan> ScanFile(const SourceFilePtr& file);

}  // namespace tvx::lsp
