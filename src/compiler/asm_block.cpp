// ASM block lines: |name| substitution and |@macro| calls.
#include "compiler/asm_block.h"

#include "compiler/scriptexec.h"
#include "util/format.h"

namespace tvx {

namespace {

// Walks `text` from its start and calls `visit(pos)` for every character
// outside quoted strings until it returns true; returns that position or -1.
template <typename Visit>
int ScanOutsideStrings(std::string_view text, Visit visit) {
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

}  // namespace

int FindPipeOutsideStrings(std::string_view text, size_t start) {
  return ScanOutsideStrings(text, [&](size_t i) { return i >= start && text[i] == '|'; });
}

int FindCommentOutsideStrings(std::string_view text) {
  return ScanOutsideStrings(text, [&](size_t i) { return text[i] == ';'; });
}

Status AsmLineExpander::Expand(std::string_view text, CompilerContext& ctx, AsmLines& out) {
  int semi = FindCommentOutsideStrings(text);
  const std::string_view code = semi < 0 ? text : text.substr(0, static_cast<size_t>(semi));
  const std::string_view comment = semi < 0 ? std::string_view() : text.substr(static_cast<size_t>(semi));

  int p1 = FindPipeOutsideStrings(code, 0);
  if (p1 >= 0 && static_cast<size_t>(p1) + 1 < code.size() && code[static_cast<size_t>(p1) + 1] == '@') {
    int p2 = FindPipeOutsideStrings(code, static_cast<size_t>(p1) + 1);
    if (p2 >= 0) {
      std::string inv(code.substr(static_cast<size_t>(p1) + 1, static_cast<size_t>(p2 - p1 - 1)));
      auto parsed = ParseMacroInvocation(inv);
      if (!parsed) return parsed.error();
      auto res = ExecuteMacro(parsed->name, parsed->args, ctx);
      if (!res) return Wrapf(res.error(), "macro %s: %w", parsed->name);
      out.Add("; ", text);
      out.Add(*res);
      out.Add("; end @", parsed->name);
      return Ok();
    }
  }

  // The pipes outside strings, found in one scan, pair up in order.
  pipes_.clear();
  ScanOutsideStrings(code, [&](size_t k) {
    if (code[k] == '|') pipes_.push_back(k);
    return false;
  });
  if (pipes_.size() % 2 != 0) return MakeError("unclosed | in assembler line");
  if (pipes_.empty()) {
    out.Add(code, comment);
    return Ok();
  }
  const ScopeList scope = ctx.CurrentScope();
  expanded_.clear();
  size_t pos = 0;
  for (size_t k = 0; k < pipes_.size(); k += 2) {
    expanded_.append(code.substr(pos, pipes_[k] - pos));
    expanded_.append(ctx.symbols.ExpandName(code.substr(pipes_[k] + 1, pipes_[k + 1] - pipes_[k] - 1), scope));
    pos = pipes_[k + 1] + 1;
  }
  expanded_.append(code.substr(pos));
  out.Add(expanded_, comment);
  return Ok();
}

}  // namespace tvx
