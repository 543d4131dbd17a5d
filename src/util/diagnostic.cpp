#include "util/diagnostic.h"

#include "util/format.h"
#include "util/out.h"

namespace tvx {
namespace {

std::string_view baseName(std::string_view path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

// An error with its place: a heading, the place and the lines around it.
std::string renderWithExcerpt(const Diagnostic& d) {
  std::string s = Sprintf("\nError: %s\n  --> %s:%d\n\n", d.message, d.file, d.line);
  for (const auto& row : d.excerpt.rows) {
    s += Sprintf(row.marked ? ">> %*d | %s\n" : "   %*d | %s\n", d.excerpt.numberWidth, row.line, row.text);
  }
  s += "\n";
  return s;
}

// A warning about the whole program: a heading, then each related note as
// an indented paragraph with its own notes below it.
std::string renderProgramWarning(const Diagnostic& d) {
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
      if (!d.file.empty() && !d.excerpt.rows.empty()) return renderWithExcerpt(d);
      if (!d.file.empty()) return Sprintf("%s:%d: error: %s\n", d.file, d.line, d.message);
      return Sprintf("Error: %s\n", d.message);
    case Severity::Warning:
      if (d.file.empty()) return renderProgramWarning(d);
      return Sprintf("%s:%d: warning: %s\n", d.file, d.line, d.message);
    case Severity::Info:
      if (d.file.empty()) return Sprintf("info:unknown:0:%s\n", d.message);
      return Sprintf("info:%s:%d:%s\n", baseName(d.file), d.line, d.message);
    case Severity::Note:
      return Sprintf("note: %s\n", d.message);
    case Severity::Hint:
      return Sprintf("hint: %s\n", d.message);
  }
  return d.message + "\n";
}

}  // namespace tvx
