/*
 * Turns source text into tokens, one per call of Next(), with block structure already worked out
 * from indentation. Next() first hands out owed outdents, then measures a new logical line against
 * a stack of columns, skips blanks and comments, and last scans a number, string, word or
 * punctuation mark. ScanNumber and ScanString continue from the same cursor i_ and fill in the
 * token they are given. The line number and line start must move together whenever a newline is
 * consumed, since positions are computed from both. Bad input leaves through Error, which throws,
 * so no scanning resumes after it.
 */
#include "starlark/numfmt.h"
#include "starlark/objects.h"
#include "starlark/token.h"
#include "starlark/unicode.h"

#include <cstring>
#include <limits>

namespace starlark {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added to Tok but not here. The names end up in error messages.
const char* TokName(Tok t) {
  switch (t) {
    case Tok::Illegal: return "illegal token";
    case Tok::Eof: return "end of file";
    case Tok::Newline: return "newline";
    case Tok::Indent: return "indent";
    case Tok::Outdent: return "outdent";
    case Tok::Ident: return "identifier";
    case Tok::Int: return "int literal";
    case Tok::Float: return "float literal";
    case Tok::String: return "string literal";
    case Tok::Bytes: return "bytes literal";
    case Tok::Plus: return "+";
    case Tok::Minus: return "-";
    case Tok::Star: return "*";
    case Tok::Slash: return "/";
    case Tok::SlashSlash: return "//";
    case Tok::Percent: return "%";
    case Tok::Amp: return "&";
    case Tok::Pipe: return "|";
    case Tok::Caret: return "^";
    case Tok::LtLt: return "<<";
    case Tok::GtGt: return ">>";
    case Tok::Tilde: return "~";
    case Tok::Dot: return ".";
    case Tok::Comma: return ",";
    case Tok::Eq: return "=";
    case Tok::Semi: return ";";
    case Tok::Colon: return ":";
    case Tok::LParen: return "(";
    case Tok::RParen: return ")";
    case Tok::LBrack: return "[";
    case Tok::RBrack: return "]";
    case Tok::LBrace: return "{";
    case Tok::RBrace: return "}";
    case Tok::Lt: return "<";
    case Tok::Gt: return ">";
    case Tok::Ge: return ">=";
    case Tok::Le: return "<=";
    case Tok::Eql: return "==";
    case Tok::Neq: return "!=";
    case Tok::PlusEq: return "+=";
    case Tok::MinusEq: return "-=";
    case Tok::StarEq: return "*=";
    case Tok::SlashEq: return "/=";
    case Tok::SlashSlashEq: return "//=";
    case Tok::PercentEq: return "%=";
    case Tok::AmpEq: return "&=";
    case Tok::PipeEq: return "|=";
    case Tok::CaretEq: return "^=";
    case Tok::LtLtEq: return "<<=";
    case Tok::GtGtEq: return ">>=";
    case Tok::StarStar: return "**";
    case Tok::And: return "and";
    case Tok::Break: return "break";
    case Tok::Continue: return "continue";
    case Tok::Def: return "def";
    case Tok::Elif: return "elif";
    case Tok::Else: return "else";
    case Tok::For: return "for";
    case Tok::If: return "if";
    case Tok::In: return "in";
    case Tok::Lambda: return "lambda";
    case Tok::Load: return "load";
    case Tok::Not: return "not";
    case Tok::NotIn: return "not in";
    case Tok::Or: return "or";
    case Tok::Pass: return "pass";
    case Tok::Return: return "return";
    case Tok::While: return "while";
  }
  // Reached only for a value with no case above, such as an integer cast to Tok.
  return "?";
}

// The range test depends on the declaration order of Tok: kinds from Plus to StarStar get quotes,
// so Plus reads '+' in a message, while kinds outside that range keep their bare name. A new
// operator has to be declared inside the range to be quoted.
std::string TokDesc(Tok t) {
  if (t >= Tok::Plus && t <= Tok::StarStar) return std::string("'") + TokName(t) + "'";
  return TokName(t);
}

namespace {

struct Keyword {
  const char* name;
  Tok tok;
};

// NotIn has no entry because a scanned word cannot contain a space; the text "not in" leaves the
// scanner as Not followed by In.
const Keyword kKeywords[] = {
    {"and", Tok::And},       {"break", Tok::Break}, {"continue", Tok::Continue}, {"def", Tok::Def},
    {"elif", Tok::Elif},     {"else", Tok::Else},   {"for", Tok::For},           {"if", Tok::If},
    {"in", Tok::In},         {"lambda", Tok::Lambda}, {"load", Tok::Load},       {"not", Tok::Not},
    {"or", Tok::Or},         {"pass", Tok::Pass},   {"return", Tok::Return},     {"while", Tok::While},
};

// Words kept back for future use; they cannot name anything.
const char* const kReserved[] = {"as",     "async", "await",  "class", "del",   "except", "finally", "from",
                                 "global", "import", "is", "nonlocal", "raise", "try",    "with",    "yield"};

// Bytes from 0x80 up count as letters, so UTF-8 names pass through undecoded. The argument must be
// a value from Peek(): a signed char would turn those bytes negative, and the -1 for end of input
// has to fail the test.
bool IsIdentStart(int c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool IsIdentChar(int c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigitChar(int c) { return c >= '0' && c <= '9'; }
// Returns -1 for anything that is not a hex digit, the end marker -1 included. ScanNumber also
// uses it for smaller bases and compares the result with the base itself.
int HexVal(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Scanner::Scanner(std::string_view src) : src_(src) {}

// Never returns. Callers rely on that and carry on as if the checked condition held; Next() even
// ends in a call to it without a return value.
void Scanner::Error(Pos p, std::string msg) { throw SyntaxError{p, std::move(msg)}; }

// Columns start at 1 and count bytes, so a tab is one column and a two-byte character is two. The
// index must lie on the current line: with lineStart_ at 10, index 12 gives column 3.
Pos Scanner::PosAt(size_t i) const {
  return Pos{line_, static_cast<uint32_t>(i - lineStart_ + 1)};
}

// The unsigned cast keeps bytes from 0x80 up in 128 to 255, so that byte 0xFF cannot be mistaken
// for the -1 that means end of input.
int Scanner::Peek(size_t k) const {
  return i_ + k < src_.size() ? static_cast<unsigned char>(src_[i_ + k]) : -1;
}

// Each return stores the kind in last_ first, because the end-of-input branch decides from it
// whether a Newline is still due. Once Eof has been returned, further calls return Eof again.
Token Scanner::Next() {
  Token t;
  // One line can close several blocks, but a call returns one token. With columns 0, 4, 8 open and
  // a line at column 0, the measuring code returns the first Outdent and leaves one to be paid out
  // here.
  if (pendingOutdents_ > 0) {
    --pendingOutdents_;
    t.kind = Tok::Outdent;
    t.pos = PosAt(i_);
    last_ = t.kind;
    return t;
  }
  for (;;) {
    // Indentation has no meaning inside brackets, hence the depth test. A line continued by a
    // backslash is not measured either, since that branch leaves atLineStart_ unset.
    if (atLineStart_ && depth_ == 0) {
      // Measure the indentation of a new logical line; skip blank lines.
      size_t j = i_;
      int col = 0;
      while (j < src_.size()) {
        char c = src_[j];
        if (c == ' ') {
          ++col;
        } else if (c == '\t') {
          // A tab moves to the next multiple of 8: column 3 becomes 8, and column 8 becomes 16.
          col += 8 - col % 8;
        } else if (c == '\r' || c == '\f') {
          // ignored
        } else {
          break;
        }
        ++j;
      }
      // Blank and comment-only lines are swallowed whole without a token, so their indentation can
      // neither open nor close a block.
      if (j < src_.size() && (src_[j] == '\n' || src_[j] == '#')) {
        while (j < src_.size() && src_[j] != '\n') ++j;
        if (j < src_.size()) {
          i_ = j + 1;
          ++line_;
          lineStart_ = i_;
          continue;
        }
        i_ = j;  // comment at end of file
      } else {
        i_ = j;
      }
      // Cleared before an Indent or Outdent is returned, so the next call goes on to the first
      // token of this line instead of measuring it again.
      atLineStart_ = false;
      if (i_ < src_.size()) {
        if (col > indents_.back()) {
          indents_.push_back(col);
          t.kind = Tok::Indent;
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
          // The column must equal one that is still open. With 0, 4, 8 open, a line at column 6
          // pops 8, finds 4 on top and is rejected.
          if (col != indents_.back()) Error(PosAt(i_), "unindent does not match any outer indentation level");
          pendingOutdents_ = n - 1;
          t.kind = Tok::Outdent;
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
    // A backslash joins lines only when the line break follows at once, as \n or \r\n. Elsewhere
    // it drops through to the unexpected character error.
    if (c == '\\' && (Peek(1) == '\n' || (Peek(1) == '\r' && Peek(2) == '\n'))) {
      i_ += Peek(1) == '\n' ? 2 : 3;
      ++line_;
      lineStart_ = i_;
      continue;
    }
    if (c == '#') {
      while (i_ < src_.size() && src_[i_] != '\n') ++i_;
      // The newline itself is left in place, so the next pass still ends the statement with a
      // Newline token.
      continue;
    }
    if (c == '\n') {
      // Inside brackets a line break is plain space, but the line counters must still move or
      // later positions would be wrong.
      if (depth_ > 0) {
        ++i_;
        ++line_;
        lineStart_ = i_;
        continue;
      }
      t.kind = Tok::Newline;
      t.pos = PosAt(i_);
      ++i_;
      ++line_;
      lineStart_ = i_;
      atLineStart_ = true;
      last_ = t.kind;
      return t;
    }
    if (c < 0) {
      t.pos = PosAt(i_);
      // Input that lacks a final line break gets a Newline made up here, then one Outdent per open
      // block, then Eof, one per call. Inside an open bracket no Newline is added.
      if (depth_ == 0 && last_ != Tok::Newline && last_ != Tok::Outdent && last_ != Tok::Indent &&
          last_ != Tok::Eof) {
        t.kind = Tok::Newline;
        last_ = t.kind;
        return t;
      }
      if (indents_.size() > 1) {
        indents_.pop_back();
        t.kind = Tok::Outdent;
        last_ = t.kind;
        return t;
      }
      t.kind = Tok::Eof;
      last_ = t.kind;
      return t;
    }
    break;
  }

  // A token starts here.
  t.pos = PosAt(i_);
  int c = Peek();
  size_t start = i_;

  // A dot starts a number only when a digit follows, so .5 is a float while x.y gives a Dot.
  if (IsDigitChar(c) || (c == '.' && IsDigitChar(Peek(1)))) {
    ScanNumber(&t);
    last_ = t.kind;
    return t;
  }

  if (IsIdentStart(c)) {
    // String prefixes: r, b, rb, br (any case).
    int c1 = Peek(1), c2 = Peek(2);
    auto isQuote = [](int q) { return q == '"' || q == '\''; };
    bool raw = false, bytes = false;
    size_t prefix = 0;
    if ((c == 'r' || c == 'R') && isQuote(c1)) {
      raw = true;
      prefix = 1;
    } else if ((c == 'b' || c == 'B') && isQuote(c1)) {
      bytes = true;
      prefix = 1;
    } else if (((c == 'r' || c == 'R') && (c1 == 'b' || c1 == 'B')) ||
               ((c == 'b' || c == 'B') && (c1 == 'r' || c1 == 'R'))) {
      // Without a quote after the two letters the word is an ordinary identifier, such as rb or
      // break.
      if (isQuote(c2)) {
        raw = bytes = true;
        prefix = 2;
      }
    }
    if (prefix > 0) {
      // ScanString expects the cursor on the opening quote. The token's text therefore lacks the
      // prefix, while its position still points at the prefix.
      i_ += prefix;
      ScanString(&t, raw);
      if (bytes) t.kind = Tok::Bytes;
      last_ = t.kind;
      return t;
    }
    while (IsIdentChar(Peek())) ++i_;
    t.text = std::string(src_.substr(start, i_ - start));
    t.kind = Tok::Ident;
    for (const auto& k : kKeywords) {
      if (t.text == k.name) t.kind = k.tok;
    }
    if (t.kind == Tok::Ident) {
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
    // substr is cut short near the end of input, so a longer mark compares unequal there instead
    // of reading past the text.
    return src_.substr(i_, n) == s;
  };
  struct Punct {
    const char* s;
    Tok tok;
  };
  // The first match wins, so a mark must come before its own prefixes: //= before // before /.
  // There is no entry for **=, which scans as ** and then =.
  static const Punct kPuncts[] = {
      {"//=", Tok::SlashSlashEq}, {"<<=", Tok::LtLtEq}, {">>=", Tok::GtGtEq}, {"**", Tok::StarStar},
      {"//", Tok::SlashSlash},    {"<<", Tok::LtLt},    {">>", Tok::GtGt},    {"+=", Tok::PlusEq},
      {"-=", Tok::MinusEq},       {"*=", Tok::StarEq},  {"/=", Tok::SlashEq}, {"%=", Tok::PercentEq},
      {"&=", Tok::AmpEq},         {"|=", Tok::PipeEq},  {"^=", Tok::CaretEq}, {"==", Tok::Eql},
      {"!=", Tok::Neq},           {"<=", Tok::Le},      {">=", Tok::Ge},      {"+", Tok::Plus},
      {"-", Tok::Minus},          {"*", Tok::Star},     {"/", Tok::Slash},    {"%", Tok::Percent},
      {"&", Tok::Amp},            {"|", Tok::Pipe},     {"^", Tok::Caret},    {"~", Tok::Tilde},
      {".", Tok::Dot},            {",", Tok::Comma},    {"=", Tok::Eq},       {";", Tok::Semi},
      {":", Tok::Colon},          {"(", Tok::LParen},   {")", Tok::RParen},   {"[", Tok::LBrack},
      {"]", Tok::RBrack},         {"{", Tok::LBrace},   {"}", Tok::RBrace},   {"<", Tok::Lt},
      {">", Tok::Gt},
  };
  for (const auto& p : kPuncts) {
    if (match(p.s)) {
      t.kind = p.tok;
      i_ += std::strlen(p.s);
      // The depth is one count for the three bracket kinds and does not record which kind was
      // opened. While it is above zero, Next() ignores line breaks and indentation.
      switch (t.kind) {
        case Tok::LParen:
        case Tok::LBrack:
        case Tok::LBrace: ++depth_; break;
        case Tok::RParen:
        case Tok::RBrack:
        case Tok::RBrace:
          if (depth_ == 0) Error(t.pos, std::string("unexpected '") + static_cast<char>(c) + "'");
          --depth_;
          break;
        default: break;
      }
      last_ = t.kind;
      return t;
    }
  }
  // Control characters are invisible in a message, so they are shown by number: byte 1 becomes
  // U+0001. Bytes from 0x80 up were taken as identifiers earlier, so what remains for the next
  // line is printable ASCII.
  if (c < 0x20 || c == 0x7f) Error(t.pos, fmt::format("unexpected input character U+{:04X}", c));
  Error(t.pos, fmt::format("unexpected input character '{}'", static_cast<char>(c)));
}

// The caller must have set the position, which the errors here report. The decimal path leaves the
// base as the Token was created with, and the leading-zero check below compares it with 10.
void Scanner::ScanNumber(Token* t) {
  size_t start = i_;
  int c = Peek();
  bool isFloat = false;
  if (c == '0' && (Peek(1) == 'x' || Peek(1) == 'X' || Peek(1) == 'o' || Peek(1) == 'O' || Peek(1) == 'b' ||
                   Peek(1) == 'B')) {
    // Setting bit 0x20 lowercases an ASCII letter, so X (0x58) becomes x (0x78).
    int p = Peek(1) | 0x20;
    t->base = p == 'x' ? 16 : (p == 'o' ? 8 : 2);
    i_ += 2;
    size_t dstart = i_;
    while (IsIdentChar(Peek())) ++i_;
    // The loop took letters and digits regardless of the base, so 0b12 is one literal that the
    // digit check below rejects, not 0b1 followed by 2.
    t->digits = std::string(src_.substr(dstart, i_ - dstart));
  } else {
    while (IsDigitChar(Peek())) ++i_;
    if (Peek() == '.') {
      isFloat = true;
      ++i_;
      while (IsDigitChar(Peek())) ++i_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      isFloat = true;
      ++i_;
      if (Peek() == '+' || Peek() == '-') ++i_;
      // An exponent needs at least one digit, so 1e and 1e+ are errors.
      if (!IsDigitChar(Peek())) Error(t->pos, "invalid float literal");
      while (IsDigitChar(Peek())) ++i_;
    }
    t->digits = std::string(src_.substr(start, i_ - start));
  }
  t->text = std::string(src_.substr(start, i_ - start));
  // A letter directly after a decimal number is an error rather than a new token: 12ab reports
  // "12a".
  if (IsIdentChar(Peek())) Error(t->pos, "invalid numeric literal " + t->text + std::string(1, static_cast<char>(Peek())));
  if (isFloat) {
    FloatParse fp = ParseFloatText(t->text);
    if (fp.status == FloatParseStatus::TooLarge) Error(t->pos, "floating-point literal too large: " + t->text);
    if (fp.status != FloatParseStatus::Ok) Error(t->pos, "invalid float literal " + t->text);
    t->kind = Tok::Float;
    t->floatValue = fp.value;
    return;
  }
  t->kind = Tok::Int;
  // 0 and 00 pass, but 010 is rejected with the hint to write 0o10. Prefixed literals such as 0x0F
  // skip this through the base.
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
    // Tests before multiplying whether v * base + dv would pass the uint64 maximum. After an
    // overflow the loop goes on so that a bad digit further along is still reported; v no longer
    // matters then.
    if (v > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(dv)) / static_cast<uint64_t>(t->base)) {
      overflow = true;
    } else {
      v = v * static_cast<uint64_t>(t->base) + static_cast<uint64_t>(dv);
    }
  }
  // 9223372036854775807 is stored as an int64, and one more marks the token big, leaving digits
  // and base to carry the value. A minus sign is a token of its own and plays no part here.
  if (overflow || v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    if (!IntDigitsFit(t->digits.size(), t->base)) Error(t->pos, "int literal too large: " + t->text.substr(0, 20) + "...");
    t->big = true;
  } else {
    t->intValue = static_cast<int64_t>(v);
  }
}

// Starts on the opening quote and ends just past the closing one. The decoded value goes to str
// and the spelling with its quotes to text. Unterminated strings are reported at the opening
// quote, bad escapes at their backslash.
void Scanner::ScanString(Token* t, bool raw) {
  Pos startPos = PosAt(i_);
  size_t start = i_;
  char quote = src_[i_];
  // Two quotes with no third are an empty string: the first opens it and the loop closes it at the
  // second.
  bool triple = Peek(1) == quote && Peek(2) == quote;
  i_ += triple ? 3 : 1;
  std::string& out = t->str;
  for (;;) {
    if (i_ >= src_.size()) Error(startPos, "unexpected EOF in string");
    char c = src_[i_];
    if (c == quote) {
      if (!triple) {
        ++i_;
        break;
      }
      // Inside a triple-quoted string, fewer than three quotes in a row are content.
      if (Peek(1) == quote && Peek(2) == quote) {
        i_ += 3;
        break;
      }
      out += c;
      ++i_;
      continue;
    }
    if (c == '\n') {
      if (!triple) Error(startPos, "unexpected newline in string");
      out += '\n';
      ++i_;
      ++line_;
      lineStart_ = i_;
      continue;
    }
    // Drops the \r of a Windows line break; the next pass adds the \n, so the value does not
    // depend on the file's line endings.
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
    if (i_ + 1 >= src_.size()) Error(startPos, "unexpected EOF in string");
    char e = src_[i_ + 1];
    // A raw string keeps the backslash and the character after it, so in r'\'' the middle quote is
    // content and does not close the string.
    if (raw) {
      out += '\\';
      out += e;
      i_ += 2;
      if (e == '\n') {
        ++line_;
        lineStart_ = i_;
      }
      continue;
    }
    Pos epos = PosAt(i_);
    // Cases that break share the two-byte advance after the switch. Those that continue have a
    // different length or cross a line and move the cursor themselves.
    switch (e) {
      case '\n':
        i_ += 2;
        ++line_;
        lineStart_ = i_;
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
        // Takes at most three octal digits: \101 is 65, the letter A, and a further digit is
        // ordinary text. Three digits can reach 511, hence the check against 255.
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
        // Eight hex digits exactly fill the 32-bit value, so it cannot wrap before this check.
        // Surrogates are refused because they are not characters on their own.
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
  t->kind = Tok::String;
  t->text = std::string(src_.substr(start, i_ - start));
}

}  // namespace starlark
