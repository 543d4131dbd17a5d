// Stage 1, statements: preprocessed lines in, CompiledCode out (the code
// with its origins, the functions' spans and the optimizable spans).
#include "compiler/statements.h"

#include <algorithm>
#include <utility>

#include "compiler/asm_block.h"
#include "compiler/error_excerpt.h"
#include "compiler/linesplit.h"
#include "compiler/name_hints.h"
#include "compiler/scriptexec.h"
#include "util/format.h"
#include "util/strings.h"

namespace tvx {

namespace {

bool IsLabelStatement(const Line& line) {
  const auto& words = SplitOrEmpty(line);
  return !words.empty() && EqualFold(words[0], "LABEL");
}

// Walks the lines once. A block (ASM, SCRIPT, SCRIPT LIBRARY, SCRIPT MACRO)
// is opened at its first line and closed when the kind or block changes or
// its closing line was read; source lines go to the statement handlers.
class StatementWalker {
 public:
  StatementWalker(const std::vector<Line>& lines, CompilerContext& ctx, StatementRegistry& registry, bool track)
      : lines_(lines), ctx_(ctx), registry_(registry), track_(track), mainEnd_(track ? lines.size() : 0, 0) {
    code_.tracked = track;
    // Typically about three output lines of some twelve characters per line.
    code_.main.Reserve(lines.size() * 3, lines.size() * 36);
  }

  Result<CompiledCode> Run() {
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      if (line.kind != cur_ || (line.kind != KindSource && line.blockId != curBlock_)) {
        TVX_RETURN_IF_ERROR(CloseBlock());
        TVX_RETURN_IF_ERROR(OpenBlock(i));
      }
      if (line.kind == KindSource) {
        TVX_RETURN_IF_ERROR(SourceLine(i));
      } else {
        TVX_RETURN_IF_ERROR(BlockLine(i));
      }
      if (track_) {
        mainEnd_[i] = static_cast<uint32_t>(code_.main.Size());
        if (OthersGrew()) MarkOthers(static_cast<int32_t>(i));
      }
      // A block whose closing keyword was read ends with its last line.
      if (line.kind != KindSource && line.blockClosed) TVX_RETURN_IF_ERROR(CloseBlock());
    }
    ctx_.currentLine = -1;
    TVX_RETURN_IF_ERROR(UnclosedBlock());
    if (track_) SpreadMainOrigins();
    return std::move(code_);
  }

 private:
  enum class Dest { None, Main, Deferred };

  AsmLines& Out() { return dest_ == Dest::Deferred ? code_.deferred : code_.main; }

  Error Fail(size_t index, const Error& err) const {
    ReportErrorAt(ctx_.diagnostics, lines_, static_cast<int>(index), err);
    return MakeError("compilation failed");
  }

  // Enters the block (or the source lines) that lines_[i] starts.
  Status OpenBlock(size_t i) {
    const Line& line = lines_[i];
    AsmLines& main = code_.main;
    switch (line.kind) {
      case KindAsm:
        if (ctx_.pragmaSets.IsOn(line, "_P_ASM_AFTER_VARS")) {
          main.Add("; ASM block deferred to end of source");
          code_.deferred.Add(Sprintf("; ASM Block from %s, Line %d", line.filename, line.lineNo));
          dest_ = Dest::Deferred;
        } else {
          main.Add("; ASM");
          dest_ = Dest::Main;
        }
        break;
      case KindScript:
        main.Add("; SCRIPT");
        break;
      case KindScriptLibrary:
        main.Add("; SCRIPT LIBRARY");
        break;
      case KindScriptMacro: {
        auto h = ParseMacroHeader(line.text);
        if (!h) return Fail(i, h.error());
        macro_ = std::move(*h);
        main.Add("; ", line.text);
        break;
      }
      case KindSource:
        break;
    }
    cur_ = line.kind;
    curBlock_ = line.blockId;
    blockStart_ = static_cast<int32_t>(i);
    return Ok();
  }

  // Leaves the current block, emitting what its end produces.
  Status CloseBlock() {
    AsmLines& main = code_.main;
    const auto before = static_cast<uint32_t>(main.Size());
    switch (cur_) {
      case KindScript:
      case KindScriptLibrary: {
        bool lib = cur_ == KindScriptLibrary;
        auto r = ExecuteScript(scriptLines_, ctx_, lib);
        if (!r) return Wrapf(r.error(), "script execution failed: %w");
        main.Add(*r);
        main.Add(lib ? "; ENDSCRIPT LIBRARY" : "; ENDSCRIPT");
        scriptLines_.clear();
        break;
      }
      case KindScriptMacro:
        ctx_.scriptMacros[macro_.name] = ScriptMacro{macro_.name, macro_.params, macroBody_};
        main.Add("; ENDSCRIPT MACRO ", macro_.name);
        macroBody_.clear();
        break;
      case KindAsm:
        Out().Add("; ENDASM");
        dest_ = Dest::None;
        break;
      case KindSource:
        break;
    }
    if (track_ && main.Size() != before) {
      blockEnds_.push_back({{before, static_cast<uint32_t>(main.Size())}, blockStart_});
    }
    if (track_ && OthersGrew()) MarkOthers(blockStart_);
    cur_ = KindSource;
    curBlock_ = 0;
    return Ok();
  }

  // A line inside a block.
  Status BlockLine(size_t i) {
    const Line& line = lines_[i];
    switch (line.kind) {
      case KindAsm:
        if (auto st = asm_.Expand(line.text, ctx_, Out()); !st) return Fail(i, st.error());
        break;
      case KindScript:
      case KindScriptLibrary:
        scriptLines_.push_back(line.text);
        break;
      case KindScriptMacro:
        if (!StartsWith(TrimSpace(line.text), "SCRIPT MACRO ")) macroBody_.push_back(line.text);
        break;
      case KindSource:
        break;
    }
    return Ok();
  }

  // A source line: its echo comment and the code its handler generates.
  Status SourceLine(size_t i) {
    const Line& line = lines_[i];
    if (TrimSpace(line.text).empty()) return Ok();
    AsmLines& main = code_.main;
    const size_t openBefore = ctx_.functions.OpenFunctions().size();
    SetCompiledLine(&line);
    const SplitLine split{line, SplitOrEmpty(line)};
    const Statement* statement = registry_.Find(split, ctx_);
    if (!statement) return Fail(i, UnhandledLineError(line, split.params, ctx_));
    ctx_.currentLine = static_cast<int32_t>(i);
    uint32_t first = 0;
    auto afterParse = [&]() -> Status {
      if (ctx_.ifStack.Size() + ctx_.loopEndStack.Size() + ctx_.switches.Size() > kMaxBlockDepth) {
        return Errorf("blocks nested more than the limit of %d deep", kMaxBlockDepth);
      }
      // The echo comment goes first; a failed generation fails the
      // whole compile, so what it may have added is never seen.
      main.Add("; ", line.text);
      first = static_cast<uint32_t>(main.Size());
      return Ok();
    };
    if (auto st = statement->compile(split, ctx_, AfterParse::Of(afterParse), main); !st) return Fail(i, st.error());
    // Code under #PRAGMA _P_OPTIMIZE 0, macros and the labels of LABEL
    // statements stay exactly as written.
    if (ctx_.optimize && ctx_.pragmaSets.Value(line.pragmaSetIndex, "_P_OPTIMIZE") != "0" &&
        !IsLabelStatement(line) && !StartsWith(TrimSpace(line.text), "@")) {
      code_.optimizable.push_back({first, static_cast<uint32_t>(main.Size())});
    }
    if (ctx_.functions.OpenFunctions().size() != openBefore) NoteFunctions(openBefore, first);
    return Ok();
  }

  // The statement whose code starts at main line `first` changed the open
  // functions: a FUNC opened one there, or FEND closed them all at the end
  // of its code.
  void NoteFunctions(size_t openBefore, uint32_t first) {
    const std::vector<std::string>& open = ctx_.functions.OpenFunctions();
    for (size_t k = openBefore; k < open.size(); ++k) {
      open_.push_back(code_.functions.size());
      code_.functions.push_back({open[k], first, first, false, false});
    }
    if (open.size() < openBefore) {
      for (size_t f : open_) code_.functions[f].end = static_cast<uint32_t>(code_.main.Size());
      open_.clear();
    }
  }

  // A block left open is shown at its first line.
  Status UnclosedBlock() {
    const char* message = nullptr;
    switch (cur_) {
      case KindAsm:
        Out().Add("; ENDASM");
        message = "Unclosed ASM block.";
        break;
      case KindScript:
        message = "Unclosed SCRIPT block.";
        break;
      case KindScriptLibrary:
        message = "Unclosed SCRIPT LIBRARY block.";
        break;
      case KindScriptMacro:
        message = "Unclosed SCRIPT MACRO block.";
        break;
      case KindSource:
        return Ok();
    }
    ctx_.diagnostics.Report(ErrorAtBlockOpener(lines_, blockStart_, message));
    return MakeError(message);
  }

  // Origins. This runs for every line, so the main code only notes its size
  // after each line (mainEnd_) and the lines that ends of blocks add
  // (blockEnds_); both are spread over the lines at the end. The deferred
  // lines, symbols and strings, which grow seldom, are marked when they
  // have grown.
  bool OthersGrew() const {
    return code_.deferredOrigin.size() != code_.deferred.Size() ||
           code_.symbolOrigin.size() != ctx_.symbols.Count() ||
           code_.stringOrigin.size() != ctx_.constStrHandler.Strings().size();
  }

  // Gives the deferred lines, symbols and strings added since the last call
  // their origin.
  void MarkOthers(int32_t origin) {
    code_.deferredOrigin.resize(code_.deferred.Size(), origin);
    // A FUNC line can declare several locals at once.
    code_.symbolOrigin.resize(ctx_.symbols.Count(), origin);
    code_.stringOrigin.resize(ctx_.constStrHandler.Strings().size(), origin);
  }

  void SpreadMainOrigins() {
    std::vector<int32_t>& origin = code_.mainOrigin;
    origin.assign(code_.main.Size(), -1);
    uint32_t from = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
      std::fill(origin.begin() + from, origin.begin() + mainEnd_[i], static_cast<int32_t>(i));
      from = mainEnd_[i];
    }
    for (const BlockEnd& b : blockEnds_) {
      std::fill(origin.begin() + b.lines.first, origin.begin() + b.lines.end, b.origin);
    }
  }

  const std::vector<Line>& lines_;
  CompilerContext& ctx_;
  StatementRegistry& registry_;
  const bool track_;
  CompiledCode code_;

  // The block being read.
  LineKind cur_ = KindSource;
  int curBlock_ = 0;
  int32_t blockStart_ = -1;  // index of its first line
  Dest dest_ = Dest::None;
  std::vector<std::string> scriptLines_;
  MacroHeader macro_;
  std::vector<std::string> macroBody_;
  AsmLineExpander asm_;

  // Positions in code_.Functions of the functions open now.
  std::vector<size_t> open_;

  std::vector<uint32_t> mainEnd_;  // per line: the main code's size after it
  struct BlockEnd {
    LineSpan lines;
    int32_t origin;
  };
  std::vector<BlockEnd> blockEnds_;
};

}  // namespace

Result<CompiledCode> CompileStatements(const std::vector<Line>& lines, CompilerContext& ctx,
                                       StatementRegistry& registry, bool trackOrigins) {
  // The handlers see the lines and the index of the one being compiled.
  struct LinesInContext {
    CompilerContext& ctx;
    ~LinesInContext() {
      SetCompiledLine(nullptr);
      ctx.lines = nullptr;
      ctx.currentLine = -1;
    }
  } linesInContext{ctx};
  ctx.lines = &lines;
  return StatementWalker(lines, ctx, registry, trackOrigins).Run();
}

}  // namespace tvx
