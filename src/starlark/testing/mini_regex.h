// A small backtracking regular-expression matcher for the expected-error
// patterns of the conformance scripts (RE2 syntax subset): literals, '.',
// character classes, groups, alternation, the quantifiers * + ?, the anchors
// ^ and $, and backslash escapes. As in RE2, a '{', '}' or ']' that does not
// start a construct is an ordinary character (std::regex rejects them).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace starlark::testing {

class MiniRegex {
 public:
  // nullopt (with *error set) when the pattern is malformed.
  static std::optional<MiniRegex> Compile(std::string_view pattern, std::string* error);
  // True if the pattern matches somewhere in text.
  bool Search(std::string_view text) const;

  struct Node;
  using Seq = std::vector<Node>;

 private:
  std::shared_ptr<std::vector<Seq>> alts_;
};

// Decodes a Go string literal: "..." with backslash escapes, or `...` raw.
std::optional<std::string> UnquoteGo(std::string_view lit);

}  // namespace starlark::testing
