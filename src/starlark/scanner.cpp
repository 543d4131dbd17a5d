#include "starlark/numfmt.h"
#include "starlark/objects.h"
#include "starlark/token.h"
#include "starlark/unicode.h"

#include <cstring>
#include <limits>

namespace starlark {

const char* TokName(Tok t) {
  switch (t) {
    case Tok::kIllegal: return "illegal token";
    case Tok::kEOF: return "end of file";
    case Tok::kNewline: return "newline";
    case Tok::kIndent: return "indent";
    case Tok::kOutdent: return "outdent";
    case Tok::kIdent: return "identifier";
    case Tok::kInt: return "int literal";
    case Tok::kFloat: return "float literal";
    case Tok::kString: return "string literal";
    case Tok::kBytes: return "bytes literal";
    case Tok::kPlus: return "+";
    case Tok::kMinus: return "-";
    case Tok::kStar: return "*";
    case Tok::kSlash: return "/";
    case Tok::kSlashSlash: return "//";
    case Tok::kPercent: return "%";
    case Tok::kAmp: return "&";
    case Tok::kPipe: return "|";
    case Tok::kCaret: return "^";
    case Tok::kLtLt: return "<<";
    case Tok::kGtGt: return ">>";
    case Tok::kTilde: return "~";
    case Tok::kDot: return ".";
    case Tok::kComma: return ",";
    case Tok::kEq: return "=";
    case Tok::kSemi: return ";";
    case Tok::kColon: return ":";
    case Tok::kLParen: return "(";
    case Tok::kRParen: return ")";
    case Tok::kLBrack: return "[";
    case Tok::kRBrack: return "]";
    case Tok::kLBrace: return "{";
    case Tok::kRBrace: return "}";
    case Tok::kLt: return "<";
    case Tok::kGt: return ">";
    case Tok::kGe: return ">=";
    case Tok::kLe: return "<=";
    case Tok::kEql: return "==";
    case Tok::kNeq: return "!=";
    case Tok::kPlusEq: return "+=";
    case Tok::kMinusEq: return "-=";
    case Tok::kStarEq: return "*=";
    case Tok::kSlashEq: return "/=";
    case Tok::kSlashSlashEq: return "//=";
    case Tok::kPercentEq: return "%=";
    case Tok::kAmpEq: return "&=";
    case Tok::kPipeEq: return "|=";
    case Tok::kCaretEq: return "^=";
    case Tok::kLtLtEq: return "<<=";
    case Tok::kGtGtEq: return ">>=";
    case Tok::kStarStar: return "**";
    case Tok::kAnd: return "and";
    case Tok::kBreak: return "break";
    case Tok::kContinue: return "continue";
    case Tok::kDef: return "def";
    case Tok::kElif: return "elif";
    case Tok::kElse: return "else";
    case Tok::kFor: return "for";
    case Tok::kIf: return "if";
    case Tok::kIn: return "in";
    case Tok::kLambda: return "lambda";
    case Tok::kLoad: return "load";
    case Tok::kNot: return "not";
    case Tok::kNotIn: return "not in";
    case Tok::kOr: return "or";
    case Tok::kPass: return "pass";
    case Tok::kReturn: return "return";
    case Tok::kWhile: return "while";
  }
  return "?";
}

std::string TokDesc(Tok t) {
  if (t >= Tok::kPlus && t <= Tok::kStarStar) return std::string("'") + TokName(t) + "'";
  return TokName(t);
}

namespace {

struct Keyword {
  const char* name;
  Tok tok;
};

const Keyword kKeywords[] = {
    {"and", Tok::kAnd},       {"break", Tok::kBreak}, {"continue", Tok::kContinue}, {"def", Tok::kDef},
    {"elif", Tok::kElif},     {"else", Tok::kElse},   {"for", Tok::kFor},           {"if", Tok::kIf},
    {"in", Tok::kIn},         {"lambda", Tok::kLambda}, {"load", Tok::kLoad},       {"not", Tok::kNot},
    {"or", Tok::kOr},         {"pass", Tok::kPass},   {"return", Tok::kReturn},     {"while", Tok::kWhile},
};

// Words kept back for future use; they cannot name anything.
const char* const kReserved[] = {"as",     "async", "await",  "class", "del",   "except", "finally", "from",
                                 "global", "import", "is", "nonlocal", "raise", "try",    "with",    "yield"};

bool IsIdentStart(int c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool IsIdentChar(int c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigitChar(int c) { return c >= '0' && c <= '9'; }
int HexVal(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Scanner::Scanner(std::string_view src) : src_(src) {}

void Scanner::Error(Pos p, std::string msg) { throw SyntaxError{p, std::move(msg)}; }

Pos Scanner::PosAt(size_t i) const {
  return Pos{line_, static_cast<uint32_t>(i - line_start_ + 1)};
}

int Scanner::Peek(size_t k) const {
  return i_ + k < src_.size() ? static_cast<unsigned char>(src_[i_ + k]) : -1;
}

Token Scanner::Next() {
  Token t;
  if (pending_outdents_ > 0) {
    --pending_outdents_;
    t.kind = Tok::kOutdent;
    t.pos = PosAt(i_);
    last_ = t.kind;
    return t;
  }
  for (;;) {
    if (at_line_start_ && depth_ == 0) {
      // Measure the indentation of a new logical line; skip blank lines.
      size_t j = i_;
      int col = 0;
      while (j < src_.size()) {
        char c = src_[j];
        if (c == ' ') {
          ++col;
        } else if (c == '\t') {
          col += 8 - col % 8;
        } else if (c == '\r' || c == '\f') {
          // ignored
        } else {
          break;
        }
        ++j;
      }
      if (j < src_.size() && (src_[j] == '\n' || src_[j] == '#')) {
        while (j < src_.size() && src_[j] != '\n') ++j;
        if (j < src_.size()) {
          i_ = j + 1;
          ++line_;
          line_start_ = i_;
          continue;
        }
        i_ = j;  // comment at end of file
      } else {
        i_ = j;
      }
      at_line_start_ = false;
      if (i_ < src_.size()) {
        if (col > indents_.back()) {
          indents_.push_back(col);
          t.kind = Tok::kIndent;
          t.pos = PosAt(i_);
          last_ = t.kind;
          return t;
        }
        if (col < indents_.back()) {
          int n = 0;
          while (indents_.size() > 1 && col < indents_.back()) {
            indents_.pop_back();
            ++n;
          }
          if (col != indents_.back()) Error(PosAt(i_), "unindent does not match any outer indentation level");
          pending_outdents_ = n - 1;
          t.kind = Tok::kOutdent;
          t.pos = PosAt(i_);
          last_ = t.kind;
          return t;
        }
      }
    }
    int c = Peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
      ++i_;
      continue;
    }
    if (c == '\\' && (Peek(1) == '\n' || (Peek(1) == '\r' && Peek(2) == '\n'))) {
      i_ += Peek(1) == '\n' ? 2 : 3;
      ++line_;
      line_start_ = i_;
      continue;
    }
    if (c == '#') {
      while (i_ < src_.size() && src_[i_] != '\n') ++i_;
      continue;
    }
    if (c == '\n') {
      if (depth_ > 0) {
        ++i_;
        ++line_;
        line_start_ = i_;
        continue;
      }
      t.kind = Tok::kNewline;
      t.pos = PosAt(i_);
      ++i_;
      ++line_;
      line_start_ = i_;
      at_line_start_ = true;
      last_ = t.kind;
      return t;
    }
    if (c < 0) {
      t.pos = PosAt(i_);
      if (depth_ == 0 && last_ != Tok::kNewline && last_ != Tok::kOutdent && last_ != Tok::kIndent &&
          last_ != Tok::kEOF) {
        t.kind = Tok::kNewline;
        last_ = t.kind;
        return t;
      }
      if (indents_.size() > 1) {
        indents_.pop_back();
        t.kind = Tok::kOutdent;
        last_ = t.kind;
        return t;
      }
      t.kind = Tok::kEOF;
      last_ = t.kind;
      return t;
    }
    break;
  }

  // A token starts here.
  t.pos = PosAt(i_);
  int c = Peek();
  size_t start = i_;

  if (IsDigitChar(c) || (c == '.' && IsDigitChar(Peek(1)))) {
    ScanNumber(&t);
    last_ = t.kind;
    return t;
  }

  if (IsIdentStart(c)) {
    // String prefixes: r, b, rb, br (any case).
    int c1 = Peek(1), c2 = Peek(2);
    auto is_quote = [](int q) { return q == '"' || q == '\''; };
    bool raw = false, bytes = false;
    size_t prefix = 0;
    if ((c == 'r' || c == 'R') && is_quote(c1)) {
      raw = true;
      prefix = 1;
    } else if ((c == 'b' || c == 'B') && is_quote(c1)) {
      bytes = true;
      prefix = 1;
    } else if (((c == 'r' || c == 'R') && (c1 == 'b' || c1 == 'B')) ||
               ((c == 'b' || c == 'B') && (c1 == 'r' || c1 == 'R'))) {
      if (is_quote(c2)) {
        raw = bytes = true;
        prefix = 2;
      }
    }
    if (prefix > 0) {
      i_ += prefix;
      ScanString(&t, raw);
      if (bytes) t.kind = Tok::kBytes;
      last_ = t.kind;
      return t;
    }
    while (IsIdentChar(Peek())) ++i_;
    t.text = std::string(src_.substr(start, i_ - start));
    t.kind = Tok::kIdent;
    for (const auto& k : kKeywords) {
      if (t.text == k.name) t.kind = k.tok;
    }
    if (t.kind == Tok::kIdent) {
      for (const char* r : kReserved) {
        if (t.text == r) Error(t.pos, "keyword " + t.text + " is reserved");
      }
    }
    last_ = t.kind;
    return t;
  }

  if (c == '"' || c == '\'') {
    ScanString(&t, false);
    last_ = t.kind;
    return t;
  }

  // Punctuation, longest match first.
  auto match = [&](const char* s) {
    size_t n = std::strlen(s);
    return src_.substr(i_, n) == s;
  };
  struct Punct {
    const char* s;
    Tok tok;
  };
  static const Punct kPuncts[] = {
      {"//=", Tok::kSlashSlashEq}, {"<<=", Tok::kLtLtEq}, {">>=", Tok::kGtGtEq}, {"**", Tok::kStarStar},
      {"//", Tok::kSlashSlash},    {"<<", Tok::kLtLt},    {">>", Tok::kGtGt},    {"+=", Tok::kPlusEq},
      {"-=", Tok::kMinusEq},       {"*=", Tok::kStarEq},  {"/=", Tok::kSlashEq}, {"%=", Tok::kPercentEq},
      {"&=", Tok::kAmpEq},         {"|=", Tok::kPipeEq},  {"^=", Tok::kCaretEq}, {"==", Tok::kEql},
      {"!=", Tok::kNeq},           {"<=", Tok::kLe},      {">=", Tok::kGe},      {"+", Tok::kPlus},
      {"-", Tok::kMinus},          {"*", Tok::kStar},     {"/", Tok::kSlash},    {"%", Tok::kPercent},
      {"&", Tok::kAmp},            {"|", Tok::kPipe},     {"^", Tok::kCaret},    {"~", Tok::kTilde},
      {".", Tok::kDot},            {",", Tok::kComma},    {"=", Tok::kEq},       {";", Tok::kSemi},
      {":", Tok::kColon},          {"(", Tok::kLParen},   {")", Tok::kRParen},   {"[", Tok::kLBrack},
      {"]", Tok::kRBrack},         {"{", Tok::kLBrace},   {"}", Tok::kRBrace},   {"<", Tok::kLt},
      {">", Tok::kGt},
  };
  for (const auto& p : kPuncts) {
    if (match(p.s)) {
      t.kind = p.tok;
      i_ += std::strlen(p.s);
      switch (t.kind) {
        case Tok::kLParen:
        case Tok::kLBrack:
        case Tok::kLBrace: ++depth_; break;
        case Tok::kRParen:
        case Tok::kRBrack:
        case Tok::kRBrace:
          if (depth_ == 0) Error(t.pos, std::string("unexpected '") + static_cast<char>(c) + "'");
          --depth_;
          break;
        default: break;
      }
      last_ = t.kind;
      return t;
    }
  }
  if (c < 0x20 || c == 0x7f) Error(t.pos, fmt::format("unexpected input character U+{:04X}", c));
  Error(t.pos, fmt::format("unexpected input character '{}'", static_cast<char>(c)));
}

void Scanner::ScanNumber(Token* t) {
  size_t start = i_;
  int c = Peek();
  bool is_float = false;
  if (c == '0' && (Peek(1) == 'x' || Peek(1) == 'X' || Peek(1) == 'o' || Peek(1) == 'O' || Peek(1) == 'b' ||
                   Peek(1) == 'B')) {
    int p = Peek(1) | 0x20;
    t->base = p == 'x' ? 16 : (p == 'o' ? 8 : 2);
    i_ += 2;
    size_t dstart = i_;
    while (IsIdentChar(Peek())) ++i_;
    t->digits = std::string(src_.substr(dstart, i_ - dstart));
  } else {
    while (IsDigitChar(Peek())) ++i_;
    if (Peek() == '.') {
      is_float = true;
      ++i_;
      while (IsDigitChar(Peek())) ++i_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      is_float = true;
      ++i_;
      if (Peek() == '+' || Peek() == '-') ++i_;
      if (!IsDigitChar(Peek())) Error(t->pos, "invalid float literal");
      while (IsDigitChar(Peek())) ++i_;
    }
    t->digits = std::string(src_.substr(start, i_ - start));
  }
  t->text = std::string(src_.substr(start, i_ - start));
  if (IsIdentChar(Peek())) Error(t->pos, "invalid numeric literal " + t->text + std::string(1, static_cast<char>(Peek())));
  if (is_float) {
    FloatParse fp = ParseFloatText(t->text);
    if (fp.status == FloatParseStatus::kTooLarge) Error(t->pos, "floating-point literal too large: " + t->text);
    if (fp.status != FloatParseStatus::kOk) Error(t->pos, "invalid float literal " + t->text);
    t->kind = Tok::kFloat;
    t->float_value = fp.value;
    return;
  }
  t->kind = Tok::kInt;
  if (t->base == 10 && t->digits.size() > 1 && t->digits[0] == '0') {
    if (t->digits.find_first_not_of('0') != std::string::npos)
      Error(t->pos, "obsolete form of octal literal; use 0o" + t->digits.substr(1));
  }
  if (t->digits.empty()) Error(t->pos, "invalid int literal " + t->text);
  // Value: int64 if it fits, else kept as digits for a big int.
  uint64_t v = 0;
  bool overflow = false;
  for (char d : t->digits) {
    int dv = HexVal(static_cast<unsigned char>(d));
    if (dv < 0 || dv >= t->base) Error(t->pos, "invalid int literal " + t->text);
    if (v > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(dv)) / static_cast<uint64_t>(t->base)) {
      overflow = true;
    } else {
      v = v * static_cast<uint64_t>(t->base) + static_cast<uint64_t>(dv);
    }
  }
  if (overflow || v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    if (!IntDigitsFit(t->digits.size(), t->base)) Error(t->pos, "int literal too large: " + t->text.substr(0, 20) + "...");
    t->big = true;
  } else {
    t->int_value = static_cast<int64_t>(v);
  }
}

void Scanner::ScanString(Token* t, bool raw) {
  Pos start_pos = PosAt(i_);
  size_t start = i_;
  char quote = src_[i_];
  bool triple = Peek(1) == quote && Peek(2) == quote;
  i_ += triple ? 3 : 1;
  std::string& out = t->str;
  for (;;) {
    if (i_ >= src_.size()) Error(start_pos, "unexpected EOF in string");
    char c = src_[i_];
    if (c == quote) {
      if (!triple) {
        ++i_;
        break;
      }
      if (Peek(1) == quote && Peek(2) == quote) {
        i_ += 3;
        break;
      }
      out += c;
      ++i_;
      continue;
    }
    if (c == '\n') {
      if (!triple) Error(start_pos, "unexpected newline in string");
      out += '\n';
      ++i_;
      ++line_;
      line_start_ = i_;
      continue;
    }
    if (c == '\r' && triple && Peek(1) == '\n') {
      ++i_;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++i_;
      continue;
    }
    // A backslash.
    if (i_ + 1 >= src_.size()) Error(start_pos, "unexpected EOF in string");
    char e = src_[i_ + 1];
    if (raw) {
      out += '\\';
      out += e;
      i_ += 2;
      if (e == '\n') {
        ++line_;
        line_start_ = i_;
      }
      continue;
    }
    Pos epos = PosAt(i_);
    switch (e) {
      case '\n':
        i_ += 2;
        ++line_;
        line_start_ = i_;
        continue;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '"': out += '"'; break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        int v = 0;
        size_t k = i_ + 1;
        int n = 0;
        while (n < 3 && k < src_.size() && src_[k] >= '0' && src_[k] <= '7') {
          v = v * 8 + (src_[k] - '0');
          ++k;
          ++n;
        }
        if (v > 255) Error(epos, "octal escape value > 255: " + std::string(src_.substr(i_, k - i_)));
        out += static_cast<char>(v);
        i_ = k;
        continue;
      }
      case 'x': {
        int h1 = Peek(2) >= 0 ? HexVal(Peek(2)) : -1;
        int h2 = Peek(3) >= 0 ? HexVal(Peek(3)) : -1;
        if (h1 < 0 || h2 < 0) {
          size_t end = std::min(src_.size(), i_ + 4);
          Error(epos, "invalid escape sequence " + std::string(src_.substr(i_, end - i_)));
        }
        out += static_cast<char>(h1 * 16 + h2);
        i_ += 4;
        continue;
      }
      case 'u':
      case 'U': {
        int n = e == 'u' ? 4 : 8;
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) {
          int h = Peek(static_cast<size_t>(2 + k)) >= 0 ? HexVal(Peek(static_cast<size_t>(2 + k))) : -1;
          if (h < 0) {
            size_t end = std::min(src_.size(), i_ + 2 + static_cast<size_t>(n));
            Error(epos, "invalid escape sequence " + std::string(src_.substr(i_, end - i_)));
          }
          v = v * 16 + static_cast<uint32_t>(h);
        }
        if (v > kMaxRune || (v >= 0xD800 && v <= 0xDFFF)) {
          Error(epos, "invalid Unicode code point " + std::string(src_.substr(i_, 2 + static_cast<size_t>(n))));
        }
        AppendRune(out, v);
        i_ += 2 + static_cast<size_t>(n);
        continue;
      }
      default: Error(epos, std::string("invalid escape sequence \\") + e);
    }
    i_ += 2;
  }
  t->kind = Tok::kString;
  t->text = std::string(src_.substr(start, i_ - start));
}

}  // namespace starlark
