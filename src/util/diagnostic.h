// A compiler message as a record: what a caller that shows messages itself
// (a language server) collects instead of the printed text.
#pragma once

#include <string>
#include <vector>

namespace tvx {

enum class Severity { Error, Warning, Note, Hint, Info };

struct Diagnostic {
  Severity severity = Severity::Error;
  std::string file;        // the file as the compiler names it; empty when the message has no place
  int line = 0;            // 1-based; 0 when the message has no line
  int column = 0;          // 1-based byte column where the offending word starts; 0 when unknown
  int endColumn = 0;       // 1-based column one past its last byte; 0 when unknown
  std::string message;     // the message text alone, without file, line or severity
  std::vector<Diagnostic> related;  // notes and hints that belong to this one, in order
};

}  // namespace tvx
