#include "preproc/preproc.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "preproc/definelist.h"
#include "preproc/pathutil.h"
#include "util/out.h"
#include "util/strings.h"

namespace tvx {
namespace {

// The first word of s at or after *pos (empty when there is none); *pos
// moves past it.
std::string_view NextWord(std::string_view s, size_t* pos) {
  size_t i = *pos;
  while (i < s.size() && IsSpace(s[i])) ++i;
  size_t start = i;
  while (i < s.size() && !IsSpace(s[i])) ++i;
  *pos = i;
  return s.substr(start, i - start);
}

// Splits s at runs of white space into *words (views into s).
void SplitWords(std::string_view s, std::vector<std::string_view>* words) {
  words->clear();
  size_t pos = 0;
  for (std::string_view w = NextWord(s, &pos); !w.empty(); w = NextWord(s, &pos)) words->push_back(w);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// words[from..] joined with single blanks.
std::string JoinWords(const std::vector<std::string_view>& words, size_t from) {
  std::string out;
  for (size_t i = from; i < words.size(); ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

// One open file on the include stack.
struct Frame {
  SourceFilePtr file;  // its name is the Filename of its lines
  size_t idx = 0;      // next line to take
  int line = 0;        // 1-based number of the line taken last
  std::string dir;     // base for the file's quoted includes
};

class Preproc {
 public:
  Preproc(FileReader* reader, Out& out) : reader_(reader), out_(out) {
    // The depth limit keeps the stack from reallocating while a frame is in use.
    stack_.reserve(kMaxIncludeDepth);
  }

  Status Run(const std::string& path);

  PreprocResult result;

 private:
  Status HandleLine(std::string_view raw);
  Status HandleDirective(std::string_view raw, std::string_view trimmed);
  Status Include(std::string_view spec);
  void PushFrame(SourceFilePtr file);
  void Produce(std::string_view raw, std::string text, LineKind kind);
  // Opens a block at the line `raw`, which the block's first line names.
  void OpenBlock(std::string_view raw) {
    blockId_ = ++blockCount_;
    opener_ = raw;
    openerLineNo_ = stack_.back().line;
  }
  void CloseBlock();
  bool ShouldIncludeSource() const { return falseConds_ == 0; }
  std::string Place() const { return Sprintf("%s:%d", stack_.back().file->name, stack_.back().line); }
  // text with defines substituted, within kMaxExpandedLength.
  Result<std::string> Substitute(std::string_view text) const;

  FileReader* reader_;
  Out& out_;
  DefineList defs_;
  std::vector<bool> cond_;
  size_t falseConds_ = 0;  // false entries in cond_
  bool inAsm_ = false;
  bool inScript_ = false;
  bool inScriptLibrary_ = false;
  bool inScriptMacro_ = false;
  int blockId_ = 0;  // blockId of the open block, 0 outside blocks
  int blockCount_ = 0;
  std::string_view opener_;  // the opening line of the open block until its first line names it
  int openerLineNo_ = 0;
  std::vector<Frame> stack_;
  std::vector<std::string_view> words_;  // the words of a directive
  size_t linesRead_ = 0;
};

Result<std::string> Preproc::Substitute(std::string_view text) const {
  std::string out;
  if (!defs_.ReplaceDefinesInto(text, &out, kMaxExpandedLength)) {
    return Errorf("text after define substitution longer than the limit of %d bytes at %s", kMaxExpandedLength,
                  Place());
  }
  return out;
}

void Preproc::PushFrame(SourceFilePtr file) {
  // Room for the file's lines up front, growing geometrically, so that the
  // lines are seldom moved; never more than the line limit lets through.
  auto& lines = result.lines;
  size_t want = std::min(lines.size() + file->lines.size(), kMaxSourceLines);
  if (want > lines.capacity()) lines.reserve(std::max(want, 2 * lines.capacity()));
  Frame f;
  f.dir = DirPath(file->name);
  f.file = std::move(file);
  stack_.push_back(std::move(f));
}

Status Preproc::Run(const std::string& path) {
  Result<SourceFilePtr> main = reader_->ReadFile(path, "");
  if (!main.ok()) return main.error();
  PushFrame(std::move(*main));

  while (!stack_.empty()) {
    Frame& f = stack_.back();
    if (f.idx >= f.file->lines.size()) {
      stack_.pop_back();
      continue;
    }
    std::string_view raw = f.file->lines[f.idx++];
    f.line = static_cast<int>(f.idx);
    if (raw.size() > kMaxLineLength) {
      return Errorf("line longer than the limit of %d bytes at %s", kMaxLineLength, Place());
    }
    if (++linesRead_ > kMaxSourceLines) {
      return Errorf("more than the limit of %d source lines read (includes counted each time) at %s", kMaxSourceLines,
                    Place());
    }
    TVX_RETURN_IF_ERROR(HandleLine(raw));
  }

  if (!cond_.empty()) {
    return Errorf("unbalanced conditionals: %d unclosed #IFDEF/#IFNDEF directives", static_cast<int>(cond_.size()));
  }
  return Ok();
}

void Preproc::Produce(std::string_view raw, std::string text, LineKind kind) {
  const Frame& f = stack_.back();
  Line& l = result.lines.emplace_back();
  l.rawText = raw;
  l.text = std::move(text);
  l.filename = f.file->name;
  l.file = f.file;
  l.lineNo = f.line;
  l.kind = kind;
  l.pragmaSetIndex = result.pragma.GetCurrentPragmaSetIndex();
  l.blockId = blockId_;
  if (openerLineNo_ != 0) {
    l.openerText = opener_;
    l.openerLineNo = openerLineNo_;
    openerLineNo_ = 0;
  }
}

void Preproc::CloseBlock() {
  // An empty block produced no line, so there is nothing to mark.
  if (!result.lines.empty() && result.lines.back().blockId == blockId_) result.lines.back().blockClosed = true;
  blockId_ = 0;
  openerLineNo_ = 0;
}

Status Preproc::HandleLine(std::string_view raw) {
  bool active = ShouldIncludeSource();
  // Only the block keywords matter in the first word, so it is compared
  // with them where it starts instead of being measured first.
  size_t start = 0;
  while (start < raw.size() && IsSpace(raw[start])) ++start;
  const std::string_view rest = raw.substr(start);
  auto firstIs = [&](std::string_view keyword) {
    return rest.substr(0, keyword.size()) == keyword && (rest.size() == keyword.size() || IsSpace(rest[keyword.size()]));
  };

  if (inAsm_) {
    if (firstIs("ENDASM")) {
      inAsm_ = false;
      CloseBlock();
    } else {
      Produce(raw, std::string(raw), KindAsm);
    }
    return Ok();
  }
  if (inScript_ || inScriptLibrary_ || inScriptMacro_) {
    if (firstIs("ENDSCRIPT")) {
      inScript_ = inScriptLibrary_ = inScriptMacro_ = false;
      CloseBlock();
    } else {
      LineKind kind = inScriptLibrary_ ? KindScriptLibrary : inScriptMacro_ ? KindScriptMacro : KindScript;
      Produce(raw, std::string(raw), kind);
    }
    return Ok();
  }
  if (active && firstIs("ASM")) {
    inAsm_ = true;
    OpenBlock(raw);
    return Ok();
  }
  if (active && firstIs("SCRIPT")) {
    size_t afterFirst = start + 6;
    std::string_view second = NextWord(raw, &afterFirst);
    OpenBlock(raw);
    if (second == "LIBRARY") {
      inScriptLibrary_ = true;
    } else if (second == "MACRO") {
      inScriptMacro_ = true;
      openerLineNo_ = 0;  // the header is a line of the block itself
      Produce(raw, std::string(raw), KindScriptMacro);
    } else {
      inScript_ = true;
    }
    return Ok();
  }

  if (!rest.empty() && rest[0] == '#') return HandleDirective(raw, TrimSpace(raw));
  if (!active) return Ok();

  Result<std::string> substituted = Substitute(raw);
  if (!substituted.ok()) return substituted.error();
  std::string text = std::move(*substituted);
  size_t comment = text.find("//");
  if (comment != std::string::npos) text.resize(comment);
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  text.resize(end);
  Produce(raw, std::move(text), KindSource);
  return Ok();
}

Status Preproc::HandleDirective(std::string_view raw, std::string_view trimmed) {
  // A "//" comment ends a directive as it ends a source line: without the
  // cut, "#PRAGMA _P_USE_LONG_JUMP 0 // off" would set the value "0 // off"
  // (on) and "#IFDEF DEBUG // note" would have three words.
  if (size_t comment = raw.find("//"); comment != std::string_view::npos) {
    raw = raw.substr(0, comment);
    trimmed = TrimSpace(raw);
  }
  // The words of the trimmed line are those of the raw line.
  SplitWords(raw, &words_);
  const auto& w = words_;
  std::string name = Upper(w[0]);

  // Conditionals nest, so they are followed in switched-off regions too.
  if (name == "#IFDEF" || name == "#IFNDEF") {
    if (w.size() != 2) return Errorf("%s requires exactly one argument at %s", name, Place());
    bool value = defs_.Defined(w[1]);
    if (name == "#IFNDEF") value = !value;
    cond_.push_back(value);
    if (!value) ++falseConds_;
    return Ok();
  }
  if (name == "#IFEND") {
    if (!cond_.empty()) {
      if (!cond_.back()) --falseConds_;
      cond_.pop_back();
    }
    return Ok();
  }
  if (!ShouldIncludeSource()) return Ok();

  if (name == "#HALT") return MakeError(kHaltMessage, ErrorKind::Halt);
  if (name == "#PRINT") {
    std::string_view rest = TrimSpace(trimmed.substr(w[0].size()));
    Result<std::string> message = Substitute(rest);
    if (!message.ok()) return message.error();
    out_ << *message << '\n';
    out_.Flush();
    return Ok();
  }
  if (name == "#UNDEF") {
    if (w.size() >= 2) defs_.Delete(w[1]);
    return Ok();
  }
  if (name == "#DEFINE") {
    if (w.size() < 2) return Ok();
    std::string value;
    if (w.size() >= 3) value = JoinWords(w, w[2] == "=" ? 3 : 2);
    Result<std::string> expanded = Substitute(value);
    if (!expanded.ok()) return expanded.error();
    if (defs_.Size() >= kMaxDefines && !defs_.Defined(w[1])) {
      return Errorf("more than the limit of %d defines at %s", kMaxDefines, Place());
    }
    defs_.Add(w[1], *expanded);
    return Ok();
  }
  if (name == "#PRAGMA") {
    if (w.size() < 2) return Ok();
    Result<std::string> value = Substitute(JoinWords(w, 2));
    if (!value.ok()) return value.error();
    result.pragma.AddPragma(Upper(w[1]), *value);
    if (result.pragma.Bytes() > kMaxPragmaBytes) {
      return Errorf("pragmas take more than the limit of %d bytes at %s", kMaxPragmaBytes, Place());
    }
    return Ok();
  }
  if (name == "#INCLUDE") {
    if (w.size() < 2) return Errorf("#INCLUDE without path at %s", Place());
    return Include(w[1]);
  }
  return Ok();  // unknown directives are ignored
}

Status Preproc::Include(std::string_view spec) {
  // A depth limit rather than a cycle check: guarded files may include each
  // other (or themselves), which ends at the guard; an unguarded cycle stops here.
  if (stack_.size() >= static_cast<size_t>(kMaxIncludeDepth)) {
    return Errorf("include nesting too deep (limit %d) at %s", kMaxIncludeDepth, Place());
  }
  Result<SourceFilePtr> file = reader_->ReadFile(std::string(spec), stack_.back().dir);
  if (!file.ok()) return Wrapf(file.error(), "include failed at %s: %w", Place());
  PushFrame(std::move(*file));
  return Ok();
}

}  // namespace

PreprocOutcome RunPreProcess(const std::string& path, FileReader* reader, Out& out) {
  std::unique_ptr<FileReader> owned;
  if (reader == nullptr) {
    owned = NewDefaultFileReader(out);
    reader = owned.get();
  }
  Preproc p(reader, out);
  Status st = p.Run(path);
  PreprocOutcome outcome{std::move(p.result), st};
  if (!st.ok() && !st.error().Is(ErrorKind::Halt)) outcome.result.lines.clear();
  return outcome;
}

Result<PreprocResult> PreProcess(const std::string& path, FileReader* reader, Out& out) {
  PreprocOutcome o = RunPreProcess(path, reader, out);
  if (!o.status.ok()) return o.status.error();
  return std::move(o.result);
}

Result<PreprocResult> PreProcess(const std::string& path, FileReader* reader) {
  return PreProcess(path, reader, StdOut());
}

}  // namespace tvx
