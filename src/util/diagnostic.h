// Messages as records. Whatever the compile has to say (errors, warnings,
// notes, hints, information) is handed as a Diagnostic to one
// DiagnosticSink; nothing below the driver prints. The command line renders
// the records as text (RenderDiagnostic); an editor's server takes the same
// records as they are.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

struct Out;

enum class Severity { Error, Warning, Note, Hint, Info };

// The source lines shown around a message on the command line.
struct SourceExcerpt {
  struct Row {
    int line = 0;
    std::string text;
    bool marked = false;  // the line the message is about
  };
  std::vector<Row> rows;
  int numberWidth = 0;  // digits the line numbers are padded to
};

struct Diagnostic {
  Severity severity = Severity::Error;
  std::string file;        // the file as the compiler names it; empty when the message has no place
  int line = 0;            // 1-based; 0 when the message has no line
  int column = 0;          // 1-based byte column where the offending word starts; 0 when unknown
  int endColumn = 0;       // 1-based column one past its last byte; 0 when unknown
  std::string message;     // the message text alone, without file, line or severity
  std::vector<Diagnostic> related;  // notes and hints that belong to this one, in order
  SourceExcerpt excerpt;   // lines around it, when the command line shows them
  bool toStdout = false;   // the command line shows it on standard output rather than standard error
};

// Where diagnostics go: a callback, or when it is empty, nowhere.
struct DiagnosticSink {
  std::function<void(Diagnostic&&)> report;

  void Report(Diagnostic d) const {
    if (report) report(std::move(d));
  }
  // A sink that appends every record to `into`.
  static DiagnosticSink CollectInto(std::vector<Diagnostic>& into) {
    return DiagnosticSink{[&into](Diagnostic&& d) { into.push_back(std::move(d)); }};
  }
  // A sink that writes every record as the command line shows it, to `out`
  // or `err` as the record asks; both must outlive the sink.
  static DiagnosticSink PrintTo(Out& out, Out& err);
};

// A warning at a file and line.
Diagnostic WarningAt(std::string_view file, int line, std::string message);

// The record as the command line shows it, line feeds included.
std::string RenderDiagnostic(const Diagnostic& d);

}  // namespace tvx
