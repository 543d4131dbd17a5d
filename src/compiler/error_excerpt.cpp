// Errors of the compile with the source lines around them.
#include "compiler/error_excerpt.h"

#include <algorithm>

#include "compiler/name_hints.h"

namespace tvx {

void ReportErrorAt(const DiagnosticSink& sink, const std::vector<Line>& lines, int index, const Error& err) {
  Diagnostic d = ErrorAtLine(lines, index, err.message);
  if (index >= 0 && static_cast<size_t>(index) < lines.size()) {
    const ErrorPlace at = ErrorPlaceInLine(err, lines[static_cast<size_t>(index)]);
    d.column = at.column;
    d.endColumn = at.endColumn;
  }
  if (!err.hint.empty()) {
    Diagnostic hint;
    hint.severity = Severity::Hint;
    hint.message = err.hint;
    d.related.push_back(std::move(hint));
  }
  sink.Report(std::move(d));
}

namespace {

// An error at the given place with up to three lines of the same file
// either side: lines[from, at) before it and lines[after, ...) after it;
// opener, when set, is the text of the line itself, which is not in lines.
Diagnostic ErrorWithExcerpt(const std::vector<Line>& lines, std::string_view file, int lineNo, size_t at,
                            size_t after, const std::string_view* opener, std::string message) {
  Diagnostic d;
  d.message = std::move(message);
  d.file = std::string(file);
  d.line = lineNo;
  size_t from = at >= 3 ? at - 3 : 0;
  size_t to = std::min(lines.size(), after + 3);
  int maxNo = lineNo;
  for (size_t k = from; k < to; ++k) maxNo = std::max(maxNo, lines[k].lineNo);
  d.excerpt.numberWidth = static_cast<int>(std::to_string(maxNo).size());
  auto add = [&](size_t first, size_t end) {
    for (size_t k = first; k < end; ++k) {
      if (lines[k].filename == file) d.excerpt.rows.push_back({lines[k].lineNo, lines[k].text, false});
    }
  };
  add(from, at);
  if (opener) {
    d.excerpt.rows.push_back({lineNo, std::string(*opener), true});
  } else {
    d.excerpt.rows.push_back({lineNo, lines[at].text, true});
  }
  add(after, to);
  return d;
}

}  // namespace

Diagnostic ErrorAtLine(const std::vector<Line>& lines, int index, std::string message) {
  if (index < 0 || static_cast<size_t>(index) >= lines.size()) {
    Diagnostic d;
    d.message = std::move(message);
    return d;
  }
  const auto at = static_cast<size_t>(index);
  return ErrorWithExcerpt(lines, lines[at].filename, lines[at].lineNo, at, at + 1, nullptr, std::move(message));
}

Diagnostic ErrorAtBlockOpener(const std::vector<Line>& lines, int first, std::string message) {
  if (first < 0 || static_cast<size_t>(first) >= lines.size() || lines[static_cast<size_t>(first)].openerLineNo == 0) {
    return ErrorAtLine(lines, first, std::move(message));
  }
  const auto at = static_cast<size_t>(first);
  const Line& l = lines[at];
  std::string_view opener = l.openerText;
  while (!opener.empty() && (opener.back() == ' ' || opener.back() == '\t' || opener.back() == '\r')) {
    opener.remove_suffix(1);
  }
  return ErrorWithExcerpt(lines, l.filename, l.openerLineNo, at, at, &opener, std::move(message));
}

}  // namespace tvx
