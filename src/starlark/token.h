// Tokens of the script language and the scanner that produces them.
#pragma once

#include "starlark/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace starlark {

enum class Tok : uint8_t {
  Illegal,
  Eof,
  Newline,
  Indent,
  Outdent,
  Ident,
  Int,
  Float,
  String,
  Bytes,
  // Punctuation.
  Plus,
  Minus,
  Star,
  Slash,
  SlashSlash,
  Percent,
  Amp,
  Pipe,
  Caret,
  LtLt,
  GtGt,
  Tilde,
  Dot,
  Comma,
  Eq,
  Semi,
  Colon,
  LParen,
  RParen,
  LBrack,
  RBrack,
  LBrace,
  RBrace,
  Lt,
  Gt,
  Ge,
  Le,
  Eql,
  Neq,
  PlusEq,
  MinusEq,
  StarEq,
  SlashEq,
  SlashSlashEq,
  PercentEq,
  AmpEq,
  PipeEq,
  CaretEq,
  LtLtEq,
  GtGtEq,
  StarStar,
  // Keywords.
  And,
  Break,
  Continue,
  Def,
  Elif,
  Else,
  For,
  If,
  In,
  Lambda,
  Load,
  Not,
  NotIn,  // made by the parser from "not in"
  Or,
  Pass,
  Return,
  While,
};

// The token's text: "+", "for", "identifier", "newline", ...
const char* TokName(Tok t);
// As error messages show it: punctuation quoted ("'+'"), others bare.
std::string TokDesc(Tok t);

struct SyntaxError {
  Pos pos;
  std::string msg;
};

struct Token {
  Tok kind = Tok::Illegal;
  Pos pos;
  std::string text;     // identifier name, or the literal's source text
  std::string str;      // decoded string literal
  int64_t intValue = 0;
  bool big = false;     // int literal beyond int64_t: digits in `digits`, base in `base`
  std::string digits;
  int base = 10;
  double floatValue = 0;
};

class Scanner {
 public:
  explicit Scanner(std::string_view src);
  // Throws SyntaxError.
  Token Next();

 private:
  [[noreturn]] void Error(Pos p, std::string msg);
  Pos PosAt(size_t i) const;
  int Peek(size_t k = 0) const;
  void ScanString(Token* t, bool raw);
  void ScanNumber(Token* t);

  std::string_view src_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  size_t lineStart_ = 0;
  int depth_ = 0;
  std::vector<int> indents_{0};
  int pendingOutdents_ = 0;
  bool atLineStart_ = true;
  Tok last_ = Tok::Newline;
};

}  // namespace starlark
