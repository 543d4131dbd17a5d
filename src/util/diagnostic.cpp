#include "util/diagnostic.h"

#include "util/format.h"
#include "util/out.h"

namespace tvx {
namespace {

std::string_view BaseName(std::string_view path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

// A caret under the given 1-based column of text; tabs before it are kept
// so that the caret lines up.
std::string CaretUnder(std::string_view text, int column) {
  std::string out;
  for (size_t i = 0; i + 1 < static_cast<size_t>(column); ++i) out += i < text.size() && text[i] == '\t' ? '\t' : ' ';
  out += '^';
  return out;
}

// The hints and notes that follow a message.
std::string RenderRelated(const Diagnostic& d) {
  std::string s;
  for (const auto& r : d.related) s += Sprintf(r.severity == Severity::Hint ? "hint: %s\n" : "note: %s\n", r.message);
  return s;
}

// An error with its place: a heading, the place and the lines around it,
// a caret under the offending word when its column is known, the hints.
std::string RenderWithExcerpt(const Diagnostic& d) {
  std::string s = Sprintf("\nError: %s\n  --> %s:%d\n\n", d.message, d.file, d.line);
  for (const auto& row : d.excerpt.rows) {
    s += Sprintf(row.marked ? ">> %*d | %s\n" : "   %*d | %s\n", d.excerpt.numberWidth, row.line, row.text);
    if (row.marked && d.column > 0) {
      s += std::string(static_cast<size_t>(d.excerpt.numberWidth) + 3, ' ') + " | " + CaretUnder(row.text, d.column) + "\n";
    }
  }
  s += RenderRelated(d);
  s += "\n";
  return s;
}

// A warning about the whole program: a heading, then each related note as
// an indented paragraph with its own notes below it.
std::string RenderProgramWarning(const Diagnostic& d) {
  std::string s = Sprintf("\nWarning: %s\n\n", d.message);
  for (const auto& r : d.related) {
    s += Sprintf("  %s\n", r.message);
    for (const auto& sub : r.related) s += Sprintf("    %s\n", sub.message);
    s += "\n";
  }
  return s;
}

}  // namespace

Diagnostic WarningAt(std::string_view file, int line, std::string message) {
  Diagnostic d;
  d.severity = Severity::Warning;
  d.file = std::string(file);
  d.line = line;
  d.message = std::move(message);
  return d;
}

DiagnosticSink DiagnosticSink::PrintTo(Out& out, Out& err) {
  return DiagnosticSink{[&out, &err](Diagnostic&& d) { (d.toStdout ? out : err) << RenderDiagnostic(d); }};
}

std::string RenderDiagnostic(const Diagnostic& d) {
  switch (d.severity) {
    case Severity::Error:
      if (!d.file.empty() && !d.excerpt.rows.empty()) return RenderWithExcerpt(d);
      if (!d.file.empty()) return Sprintf("%s:%d: error: %s\n", d.file, d.line, d.message) + RenderRelated(d);
      return Sprintf("Error: %s\n", d.message) + RenderRelated(d);
    case Severity::Warning:
      if (d.file.empty()) return RenderProgramWarning(d);
      return Sprintf("%s:%d: warning: %s\n", d.file, d.line, d.message);
    case Severity::Info:
      if (d.file.empty()) return Sprintf("info:unknown:0:%s\n", d.message);
      return Sprintf("info:%s:%d:%s\n", BaseName(d.file), d.line, d.message);
    case Severity::Note:
      return Sprintf("note: %s\n", d.message);
    case Severity::Hint:
      return Sprintf("hint: %s\n", d.message);
  }
  return d.message + "\n";
}

}  // namespace tvx
