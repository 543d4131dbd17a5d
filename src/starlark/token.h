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
  kIllegal,
  kEOF,
  kNewline,
  kIndent,
  kOutdent,
  kIdent,
  kInt,
  kFloat,
  kString,
  kBytes,
  // Punctuation.
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kSlashSlash,
  kPercent,
  kAmp,
  kPipe,
  kCaret,
  kLtLt,
  kGtGt,
  kTilde,
  kDot,
  kComma,
  kEq,
  kSemi,
  kColon,
  kLParen,
  kRParen,
  kLBrack,
  kRBrack,
  kLBrace,
  kRBrace,
  kLt,
  kGt,
  kGe,
  kLe,
  kEql,
  kNeq,
  kPlusEq,
  kMinusEq,
  kStarEq,
  kSlashEq,
  kSlashSlashEq,
  kPercentEq,
  kAmpEq,
  kPipeEq,
  kCaretEq,
  kLtLtEq,
  kGtGtEq,
  kStarStar,
  // Keywords.
  kAnd,
  kBreak,
  kContinue,
  kDef,
  kElif,
  kElse,
  kFor,
  kIf,
  kIn,
  kLambda,
  kLoad,
  kNot,
  kNotIn,  // made by the parser from "not in"
  kOr,
  kPass,
  kReturn,
  kWhile,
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
  Tok kind = Tok::kIllegal;
  Pos pos;
  std::string text;     // identifier name, or the literal's source text
  std::string str;      // decoded string literal
  int64_t int_value = 0;
  bool big = false;     // int literal beyond int64_t: digits in `digits`, base in `base`
  std::string digits;
  int base = 10;
  double float_value = 0;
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
  size_t line_start_ = 0;
  int depth_ = 0;
  std::vector<int> indents_{0};
  int pending_outdents_ = 0;
  bool at_line_start_ = true;
  Tok last_ = Tok::kNewline;
};

}  // namespace starlark
