#include "compiler/compiler.h"

#include <algorithm>
#include <utility>

#include "compiler/linesplit.h"
#include "compiler/name_hints.h"
#include "compiler/suggest.h"
#include "compiler/scriptexec.h"
#include "util/format.h"
#include "util/strings.h"

namespace tvx {

namespace {

// Walks `text` from its start and calls `visit(pos)` for every character
// outside quoted strings until it returns true; returns that position or -1.
template <typename Visit>
int scanOutsideStrings(std::string_view text, Visit visit) {
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (visit(i)) return static_cast<int>(i);
  }
  return -1;
}

enum class Dest { None, Main, Deferred };

bool isLabelStatement(const Line& line) {
  const auto& words = SplitOrEmpty(line);
  return !words.empty() && EqualFold(words[0], "LABEL");
}

}  // namespace

int findPipeOutsideStrings(std::string_view text, size_t start) {
  return scanOutsideStrings(text, [&](size_t i) { return i >= start && text[i] == '|'; });
}

int findCommentOutsideStrings(std::string_view text) {
  return scanOutsideStrings(text, [&](size_t i) { return text[i] == ';'; });
}

void Compiler::markOthers(int32_t origin) {
  if (deferredOrigin_.size() != deferredAsm_.Size()) deferredOrigin_.resize(deferredAsm_.Size(), origin);
  if (symbolOrigin_.size() != ctx_.Symbols.Count()) symbolOrigin_.push_back(origin);
  // A FUNC line can declare several locals at once.
  if (symbolOrigin_.size() != ctx_.Symbols.Count()) symbolOrigin_.resize(ctx_.Symbols.Count(), origin);
  if (stringOrigin_.size() != ctx_.ConstStrHandler.Strings().size()) {
    stringOrigin_.resize(ctx_.ConstStrHandler.Strings().size(), origin);
  }
}

Result<std::vector<std::string>> Compiler::Compile(const std::vector<Line>& lines) {
  auto out = CompileToAsm(lines);
  if (!out) return out.error();
  return out->ToVector();
}

Result<AsmLines> Compiler::CompileToAsm(const std::vector<Line>& lines) {
  deferredAsm_ = AsmLines();
  origins_.clear();
  AsmLines mainCode;
  // Typically about three output lines of some twelve characters per line.
  mainCode.Reserve(lines.size() * 3, lines.size() * 36);
  LineKind cur = KindSource;
  int curBlock = 0;
  int32_t blockStart = -1;  // index of the current block's first line
  Dest dest = Dest::None;
  std::vector<std::string> scriptLines;
  std::vector<size_t> pipes;  // per assembler line, kept for its buffer
  std::string expanded;
  MacroHeader macro;
  std::vector<std::string> macroBody;

  // The handlers see the lines and the index of the one being compiled.
  struct LinesInContext {
    CompilerContext& ctx;
    ~LinesInContext() {
      SetCompiledLine(nullptr);
      ctx.Lines = nullptr;
      ctx.CurrentLine = -1;
    }
  } linesInContext{ctx_};
  ctx_.Lines = &lines;

  // Where every output line comes from: the index of its source line, or -1.
  // This runs for every line, so the main code only notes its size after
  // each line (mainEnd) and the lines that ends of blocks add (blockEnds);
  // both are spread over the lines at the end. The deferred lines, symbols
  // and strings, which grow seldom, are marked when they have grown.
  const bool track = trackOrigins_;
  std::vector<uint32_t> mainEnd(track ? lines.size() : 0, 0);
  struct Span {
    uint32_t first, end;
    int32_t origin;
  };
  std::vector<Span> blockEnds;
  // -O: the spans of main code made by statements the optimizer may change.
  std::vector<std::pair<uint32_t, uint32_t>> optimizable;
  deferredOrigin_.clear();
  symbolOrigin_.clear();
  stringOrigin_.clear();
  auto othersGrew = [&] {
    return track && (deferredOrigin_.size() != deferredAsm_.Size() || symbolOrigin_.size() != ctx_.Symbols.Count() ||
           stringOrigin_.size() != ctx_.ConstStrHandler.Strings().size());
  };

  auto out = [&]() -> AsmLines& { return dest == Dest::Deferred ? deferredAsm_ : mainCode; };

  auto fail = [&](size_t index, const Error& err) -> Error {
    reportErrorAt(lines, static_cast<int>(index), err);
    return MakeError("compilation failed");
  };

  // Leaves the current block, emitting what its end produces.
  auto closeBlock = [&]() -> Status {
    const auto before = static_cast<uint32_t>(mainCode.Size());
    switch (cur) {
      case KindScript:
      case KindScriptLibrary: {
        bool lib = cur == KindScriptLibrary;
        auto r = executeScript(scriptLines, ctx_, lib);
        if (!r) return Wrapf(r.error(), "script execution failed: %w");
        mainCode.Add(*r);
        mainCode.Add(lib ? "; ENDSCRIPT LIBRARY" : "; ENDSCRIPT");
        scriptLines.clear();
        break;
      }
      case KindScriptMacro:
        ctx_.ScriptMacros[macro.Name] = ScriptMacro{macro.Name, macro.Params, macroBody};
        mainCode.Add("; ENDSCRIPT MACRO ", macro.Name);
        macroBody.clear();
        break;
      case KindAsm:
        out().Add("; ENDASM");
        dest = Dest::None;
        break;
      case KindSource:
        break;
    }
    if (track && mainCode.Size() != before) blockEnds.push_back({before, static_cast<uint32_t>(mainCode.Size()), blockStart});
    if (othersGrew()) markOthers(blockStart);
    cur = KindSource;
    curBlock = 0;
    return Ok();
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    bool change = line.Kind != cur || (line.Kind != KindSource && line.BlockId != curBlock);
    if (change) {
      TVX_RETURN_IF_ERROR(closeBlock());
      switch (line.Kind) {
        case KindAsm:
          if (ctx_.PragmaSets.IsOn(line, "_P_ASM_AFTER_VARS")) {
            mainCode.Add("; ASM block deferred to end of source");
            deferredAsm_.Add(Sprintf("; ASM Block from %s, Line %d", line.Filename, line.LineNo));
            dest = Dest::Deferred;
          } else {
            mainCode.Add("; ASM");
            dest = Dest::Main;
          }
          break;
        case KindScript:
          mainCode.Add("; SCRIPT");
          break;
        case KindScriptLibrary:
          mainCode.Add("; SCRIPT LIBRARY");
          break;
        case KindScriptMacro: {
          auto h = parseMacroHeader(line.Text);
          if (!h) return fail(i, h.error());
          macro = std::move(*h);
          mainCode.Add("; ", line.Text);
          break;
        }
        case KindSource:
          break;
      }
      cur = line.Kind;
      curBlock = line.BlockId;
      blockStart = static_cast<int32_t>(i);
    }

    switch (line.Kind) {
      case KindAsm: {
        const std::string_view text = line.Text;
        int semi = findCommentOutsideStrings(text);
        const std::string_view code = semi < 0 ? text : text.substr(0, static_cast<size_t>(semi));
        const std::string_view comment = semi < 0 ? std::string_view() : text.substr(static_cast<size_t>(semi));

        int p1 = findPipeOutsideStrings(code, 0);
        if (p1 >= 0 && static_cast<size_t>(p1) + 1 < code.size() && code[static_cast<size_t>(p1) + 1] == '@') {
          int p2 = findPipeOutsideStrings(code, static_cast<size_t>(p1) + 1);
          if (p2 >= 0) {
            std::string inv(code.substr(static_cast<size_t>(p1) + 1, static_cast<size_t>(p2 - p1 - 1)));
            auto parsed = ParseMacroInvocation(inv);
            if (!parsed) return fail(i, parsed.error());
            auto res = ExecuteMacro(parsed->Name, parsed->Args, ctx_);
            if (!res) return fail(i, Wrapf(res.error(), "macro %s: %w", parsed->Name));
            auto& o = out();
            o.Add("; ", line.Text);
            o.Add(*res);
            o.Add("; end @", parsed->Name);
            break;
          }
        }

        // The pipes outside strings, found in one scan, pair up in order.
        pipes.clear();
        scanOutsideStrings(code, [&](size_t k) {
          if (code[k] == '|') pipes.push_back(k);
          return false;
        });
        if (pipes.size() % 2 != 0) return fail(i, MakeError("unclosed | in assembler line"));
        if (pipes.empty()) {
          out().Add(code, comment);
          break;
        }
        const ScopeList scope = ctx_.CurrentScope();
        expanded.clear();
        size_t pos = 0;
        for (size_t k = 0; k < pipes.size(); k += 2) {
          expanded.append(code.substr(pos, pipes[k] - pos));
          expanded.append(ctx_.Symbols.ExpandName(code.substr(pipes[k] + 1, pipes[k + 1] - pipes[k] - 1), scope));
          pos = pipes[k + 1] + 1;
        }
        expanded.append(code.substr(pos));
        out().Add(expanded, comment);
        break;
      }
      case KindScript:
      case KindScriptLibrary:
        scriptLines.push_back(line.Text);
        break;
      case KindScriptMacro:
        if (!StartsWith(TrimSpace(line.Text), "SCRIPT MACRO ")) macroBody.push_back(line.Text);
        break;
      case KindSource: {
        if (TrimSpace(line.Text).empty()) break;
        SetCompiledLine(&line);
        const SplitLine split{line, SplitOrEmpty(line)};
        const Statement* statement = registry_.Find(split, ctx_);
        if (!statement) return fail(i, UnhandledLineError(line, split.params, ctx_));
        ctx_.CurrentLine = static_cast<int32_t>(i);
        uint32_t first = 0;
        auto afterParse = [&]() -> Status {
          if (ctx_.IfStack.Size() + ctx_.LoopEndStack.Size() + ctx_.Switches.Size() > kMaxBlockDepth) {
            return Errorf("blocks nested more than the limit of %d deep", kMaxBlockDepth);
          }
          // The echo comment goes first; a failed generation fails the
          // whole compile, so what it may have added is never seen.
          mainCode.Add("; ", line.Text);
          first = static_cast<uint32_t>(mainCode.Size());
          return Ok();
        };
        if (auto st = statement->compile(split, ctx_, AfterParse::Of(afterParse), mainCode); !st) {
          return fail(i, st.error());
        }
        // Code under #PRAGMA _P_OPTIMIZE 0, macros and the labels of LABEL
        // statements stay exactly as written.
        if (ctx_.Optimize && ctx_.PragmaSets.Value(line.PragmaSetIndex, "_P_OPTIMIZE") != "0" &&
            !isLabelStatement(line) && !StartsWith(TrimSpace(line.Text), "@")) {
          optimizable.emplace_back(first, static_cast<uint32_t>(mainCode.Size()));
        }
        break;
      }
    }

    if (track) {
      mainEnd[i] = static_cast<uint32_t>(mainCode.Size());
      if (othersGrew()) markOthers(static_cast<int32_t>(i));
    }
    // A block whose closing keyword was read ends with its last line.
    if (line.Kind != KindSource && line.BlockClosed) TVX_RETURN_IF_ERROR(closeBlock());
  }
  ctx_.CurrentLine = -1;

  // A block left open is shown at its first line.
  auto unclosed = [&](const char* message) {
    ctx_.Diagnostics.Report(ErrorAtBlockOpener(lines, blockStart, message));
    return MakeError(message);
  };
  switch (cur) {
    case KindAsm:
      out().Add("; ENDASM");
      return unclosed("Unclosed ASM block.");
    case KindScript:
      return unclosed("Unclosed SCRIPT block.");
    case KindScriptLibrary:
      return unclosed("Unclosed SCRIPT LIBRARY block.");
    case KindScriptMacro:
      return unclosed("Unclosed SCRIPT MACRO block.");
    case KindSource:
      break;
  }

  // Statement blocks still open: each is an error at its opening line,
  // innermost first.
  if (!ctx_.Blocks.Empty()) {
    for (const OpenBlock& b : ctx_.Blocks.InnermostFirst()) {
      reportErrorAt(lines, b.LineIndex,
                            Errorf("%s: block not closed: %s expected before the end of the program",
                                   BlockOpener(b.Kind), BlockCloser(b.Kind)));
    }
    return MakeError("compilation failed");
  }

  if (auto w = ctx_.Functions.AbsoluteOverlapWarning()) ctx_.Diagnostics.Report(std::move(*w));
  for (auto& w : ctx_.Symbols.CheckUnused(ctx_.Functions.GetFunctionsWithRemovePragma())) {
    ctx_.Diagnostics.Report(std::move(w));
  }
  for (auto& w : ctx_.Functions.CheckUnusedFunctions()) ctx_.Diagnostics.Report(std::move(w));
  if (!track) {
    if (ctx_.Optimize) {
      std::vector<int32_t> none;
      optimizeMain(mainCode, none, optimizable);
    }
    Removal r = removeUnusedFunctions(std::move(mainCode));
    return assembleOutput(std::move(r.kept), r.removed);
  }
  std::vector<int32_t> mainOrigin(mainCode.Size(), -1);
  uint32_t from = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::fill(mainOrigin.begin() + from, mainOrigin.begin() + mainEnd[i], static_cast<int32_t>(i));
    from = mainEnd[i];
  }
  for (const Span& s : blockEnds) std::fill(mainOrigin.begin() + s.first, mainOrigin.begin() + s.end, s.origin);
  if (ctx_.Optimize) optimizeMain(mainCode, mainOrigin, optimizable);
  Removal r = removeUnusedFunctions(std::move(mainCode), &mainOrigin);
  return assembleOutput(std::move(r.kept), r.removed, &mainOrigin);
}

void Compiler::reportErrorAt(const std::vector<Line>& lines, int index, const Error& err) const {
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
  ctx_.Diagnostics.Report(std::move(d));
}

namespace {

// An error at the given place with up to three lines of the same file
// either side: lines[from, at) before it and lines[after, ...) after it;
// opener, when set, is the text of the line itself, which is not in lines.
Diagnostic errorWithExcerpt(const std::vector<Line>& lines, std::string_view file, int lineNo, size_t at,
                            size_t after, const std::string_view* opener, std::string message) {
  Diagnostic d;
  d.message = std::move(message);
  d.file = std::string(file);
  d.line = lineNo;
  size_t from = at >= 3 ? at - 3 : 0;
  size_t to = std::min(lines.size(), after + 3);
  int maxNo = lineNo;
  for (size_t k = from; k < to; ++k) maxNo = std::max(maxNo, lines[k].LineNo);
  d.excerpt.numberWidth = static_cast<int>(std::to_string(maxNo).size());
  auto add = [&](size_t first, size_t end) {
    for (size_t k = first; k < end; ++k) {
      if (lines[k].Filename == file) d.excerpt.rows.push_back({lines[k].LineNo, lines[k].Text, false});
    }
  };
  add(from, at);
  if (opener) {
    d.excerpt.rows.push_back({lineNo, std::string(*opener), true});
  } else {
    d.excerpt.rows.push_back({lineNo, lines[at].Text, true});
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
  return errorWithExcerpt(lines, lines[at].Filename, lines[at].LineNo, at, at + 1, nullptr, std::move(message));
}

Diagnostic ErrorAtBlockOpener(const std::vector<Line>& lines, int first, std::string message) {
  if (first < 0 || static_cast<size_t>(first) >= lines.size() || lines[static_cast<size_t>(first)].OpenerLineNo == 0) {
    return ErrorAtLine(lines, first, std::move(message));
  }
  const auto at = static_cast<size_t>(first);
  const Line& l = lines[at];
  std::string_view opener = l.OpenerText;
  while (!opener.empty() && (opener.back() == ' ' || opener.back() == '\t' || opener.back() == '\r')) {
    opener.remove_suffix(1);
  }
  return errorWithExcerpt(lines, l.Filename, l.OpenerLineNo, at, at, &opener, std::move(message));
}

}  // namespace tvx
