// Hints that need the compilation's state: the nearest declared name for
// an unknown one, and what a line that no statement takes was likely meant
// to be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/symboltable.h"
#include "preproc/line.h"
#include "util/result.h"

namespace tvx {

struct CompilerContext;

// The 1-based byte column of word in text: where the view points into text,
// else its first occurrence; 0 when it is not there.
int WordColumn(std::string_view text, std::string_view word);

// Where the error's offending word stands in line as the error message
// shows it: 1-based columns of its first byte and one past its last (a name
// or number as a whole, else one character). An error pointing into a piece
// of the line (Error::columnIn) is placed where that piece stands, when it
// stands there once. Both 0 when the place is unknown or would differ
// between the text the statement saw and the line as written (a define
// substituted before it), so that neither an editor nor the excerpt points
// at the wrong place.
struct ErrorPlace {
  int column = 0;
  int endColumn = 0;
};
ErrorPlace ErrorPlaceInLine(const Error& err, const Line& line);

// The names of the symbols visible from scopes (locals of the innermost
// function, then globals).
std::vector<std::string> NamesInScope(const SymbolTable& table, const ScopeList& scopes);

// "did you mean NAME?" for an unknown name, with the nearest declared
// variable, constant or function; "" when none is near.
std::string NameHint(std::string_view name, const CompilerContext& ctx);

// err about the unknown name, with NameHint as its hint and the name's
// column in the line.
Error WithNameHint(Error err, std::string_view name, const Line& line, const CompilerContext& ctx);

// The first name in an expression (words separated by operators) that is no
// symbol visible from scopes; "" when every name is known.
std::string FirstUnknownName(std::string_view expr, const SymbolTable& table, const ScopeList& scopes);

// The error of a line that no statement takes, with what would work
// instead as its hint and the offending word's column.
Error UnhandledLineError(const Line& line, const std::vector<std::string_view>& words, const CompilerContext& ctx);

}  // namespace tvx
