// The compile hands its messages over as records; the preprocessing pass
// still prints its own (#PRINT, include and define errors), which are read
// back from that text.
#include "lsp/compile_diagnostics.h"

#include <cctype>

#include "util/out.h"

namespace tvx::lsp {
namespace {

// "FILE:LINE" at the end of text, or at its start followed by ": ".
bool SplitPlace(std::string_view place, std::string& file, int& line) {
  size_t colon = place.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= place.size()) return false;
  int n = 0;
  for (char c : place.substr(colon + 1)) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || n > 100000000) return false;
    n = n * 10 + (c - '0');
  }
  file = std::string(place.substr(0, colon));
  line = n;
  return true;
}

// The first "PATH:LINE" in a message (PATH a word without blanks that
// starts the message or follows a blank): where a message without a
// printed place points.
bool FindPlace(std::string_view msg, std::string& file, int& line, size_t& start, size_t& end) {
  for (size_t i = 0; i < msg.size(); ++i) {
    if (msg[i] != ':' || i == 0 || i + 1 >= msg.size() || !std::isdigit(static_cast<unsigned char>(msg[i + 1]))) continue;
    size_t j = i + 1;
    while (j < msg.size() && std::isdigit(static_cast<unsigned char>(msg[j]))) ++j;
    if (j < msg.size() && msg[j] != ':' && msg[j] != ' ' && msg[j] != ',' && msg[j] != ')') continue;
    size_t b = msg.rfind(' ', i);
    b = b == std::string_view::npos ? 0 : b + 1;
    if (b == i || j - i > 9) continue;
    if (!SplitPlace(msg.substr(b, j - b), file, line)) continue;
    start = b;
    end = j;
    return true;
  }
  return false;
}

std::string_view StripPrefix(std::string_view s, std::string_view prefix) {
  while (s.substr(0, prefix.size()) == prefix) s.remove_prefix(prefix.size());
  return s;
}

// The pipeline's wrappers say nothing the editor does not know.
std::string PlainMessage(std::string_view msg) {
  for (bool again = true; again;) {
    std::string_view before = msg;
    msg = StripPrefix(msg, "preprocessing failed: ");
    msg = StripPrefix(msg, "compilation failed: ");
    again = msg != before;
  }
  return std::string(msg);
}

// A message that starts with its own "FILE:LINE: " drops it.
std::string WithoutOwnPlace(std::string msg, const Diagnostic& d) {
  std::string prefix = d.file + ":" + std::to_string(d.line) + ": ";
  if (msg.compare(0, prefix.size(), prefix) == 0) msg.erase(0, prefix.size());
  return msg;
}

}  // namespace

std::vector<Diagnostic> ParseCompileMessages(std::string_view printed, bool failed, const std::string& finalError) {
  std::vector<Diagnostic> out;
  bool placedError = false;
  std::string pendingError;  // an "Error: " line waiting for its place
  bool havePending = false;
  auto flushPending = [&] {
    if (!havePending) return;
    havePending = false;
    // The compile prints its last, unplaced error through the pipeline's
    // error instead; an unplaced line here still says something.
    if (pendingError == "compilation failed") return;
    Diagnostic d;
    d.message = PlainMessage(pendingError);
    size_t s = 0, e = 0;
    if (FindPlace(pendingError, d.file, d.line, s, e)) d.message = WithoutOwnPlace(PlainMessage(pendingError), d);
    out.push_back(std::move(d));
    placedError = true;
  };
  while (!printed.empty()) {
    size_t nl = printed.find('\n');
    std::string_view line = printed.substr(0, nl);
    printed = nl == std::string_view::npos ? std::string_view() : printed.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 7) == "Error: ") {
      flushPending();
      pendingError = std::string(line.substr(7));
      havePending = true;
      continue;
    }
    if (havePending && line.substr(0, 6) == "  --> ") {
      Diagnostic d;
      if (SplitPlace(line.substr(6), d.file, d.line)) {
        d.message = WithoutOwnPlace(PlainMessage(pendingError), d);
        out.push_back(std::move(d));
        placedError = true;
        havePending = false;
      }
      continue;
    }
    if (line.empty() || line.substr(0, 3) == ">> " || line.substr(0, 3) == "   ") continue;
    if (line.substr(0, 6) == "hint: " || line.substr(0, 6) == "note: ") {
      flushPending();
      if (out.empty()) continue;
      Diagnostic h;
      h.severity = line[0] == 'h' ? Severity::Hint : Severity::Note;
      h.message = std::string(line.substr(6));
      h.file = out.back().file;
      h.line = out.back().line;
      out.back().related.push_back(std::move(h));
      continue;
    }
    if (size_t w = line.find(": warning: "); w != std::string_view::npos) {
      flushPending();
      Diagnostic d;
      d.severity = Severity::Warning;
      if (SplitPlace(line.substr(0, w), d.file, d.line)) {
        d.message = std::string(line.substr(w + 11));
        out.push_back(std::move(d));
      }
      continue;
    }
  }
  flushPending();
  if (failed && !placedError) {
    Diagnostic d;
    d.message = PlainMessage(finalError);
    size_t s = 0, e = 0;
    if (FindPlace(d.message, d.file, d.line, s, e)) {
      // "include failed at FILE:LINE: ..." reads as "include failed: ...".
      std::string m = d.message;
      size_t from = s >= 3 && m.compare(s - 3, 3, "at ") == 0 ? s - 3 : s;
      if (from > 0 && m[from - 1] == ' ') --from;
      m.erase(from, e - from);
      if (m.compare(0, 2, ": ") == 0) m.erase(0, 2);
      d.message = m.empty() ? d.message : m;
    }
    out.push_back(std::move(d));
  }
  return out;
}

WordSpan FindQuotedWord(std::string_view lineText, std::string_view message) {
  lineText = lineText.substr(0, lineText.find("//"));
  auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t q = 0; q < message.size(); ++q) {
    char quote = message[q];
    if (quote != '"' && quote != '\'') continue;
    size_t end = message.find(quote, q + 1);
    if (end == std::string_view::npos) break;
    std::string_view word = message.substr(q + 1, end - q - 1);
    q = end;
    if (word.empty()) continue;
    for (size_t at = lineText.find(word); at != std::string_view::npos; at = lineText.find(word, at + 1)) {
      bool startOk = at == 0 || !wordChar(lineText[at - 1]) || !wordChar(word.front());
      size_t after = at + word.size();
      bool endOk = after >= lineText.size() || !wordChar(lineText[after]) || !wordChar(word.back());
      if (startOk && endOk) return {static_cast<int>(at), static_cast<int>(word.size())};
    }
  }
  return {};
}

ProgramAnalysis AnalyzeProgram(const std::string& path, FileReader& reader) {
  ProgramAnalysis a;
  std::string printed;
  Out capture = Out::ToString(&printed);
  Redirect toOut(StdOut(), capture);
  Redirect toErr(StdErr(), capture);
  PreprocOutcome pre = RunPreProcess(path, &reader, capture);
  if (!pre.status.ok()) {
    if (pre.status.error().Is(ErrorKind::Halt)) {
      a.program.pre = std::move(pre.result);
      a.preprocessed = true;
      a.diagnostics = ParseCompileMessages(printed, false, "");
      return a;
    }
    a.diagnostics = ParseCompileMessages(printed, true, pre.status.error().message);
    return a;
  }
  a.program.pre = std::move(pre.result);
  a.preprocessed = true;
  a.diagnostics = ParseCompileMessages(printed, false, "");
  std::vector<Diagnostic> records;
  Status st = CompilePreprocessed(a.program, DiagnosticSink::CollectInto(records));
  a.compiled = st.ok();
  bool placedError = false;
  for (Diagnostic& d : records) {
    // Notes on removed functions and warnings about the whole program name no line to show them at.
    if (d.severity == Severity::Info || d.file.empty()) continue;
    d.message = WithoutOwnPlace(PlainMessage(d.message), d);
    d.excerpt = {};
    placedError = placedError || d.severity == Severity::Error;
    for (Diagnostic& r : d.related) {
      r.file = d.file;
      r.line = d.line;
    }
    a.diagnostics.push_back(std::move(d));
  }
  if (!st.ok() && !placedError) {
    for (Diagnostic& d : ParseCompileMessages("", true, st.error().message)) a.diagnostics.push_back(std::move(d));
  }
  return a;
}

}  // namespace tvx::lsp
