#include "starlark/testing/mini_regex.h"

#include <cctype>
#include <functional>

namespace starlark::testing {

struct MiniRegex::Node {
  enum Kind { Char, Any, Class, Group, Start, End } kind = Char;
  char c = 0;
  std::vector<std::pair<unsigned char, unsigned char>> ranges;  // kClass
  bool negated = false;
  std::vector<Seq> alts;  // kGroup
  int min = 1, max = 1;   // max -1: unbounded
};

namespace {

using Node = MiniRegex::Node;
using Seq = MiniRegex::Seq;

class RegexParser {
 public:
  explicit RegexParser(std::string_view p) : p_(p) {}

  bool Parse(std::vector<Seq>* out, std::string* err) {
    if (!Alternatives(out, err)) return false;
    if (i_ < p_.size()) {
      *err = "unexpected )";
      return false;
    }
    return true;
  }

 private:
  bool Alternatives(std::vector<Seq>* out, std::string* err) {
    out->emplace_back();
    while (i_ < p_.size() && p_[i_] != ')') {
      char c = p_[i_];
      if (c == '|') {
        ++i_;
        out->emplace_back();
        continue;
      }
      Node n;
      if (!Atom(&n, err)) return false;
      if (i_ < p_.size() && (p_[i_] == '*' || p_[i_] == '+' || p_[i_] == '?')) {
        if (n.kind == Node::Start || n.kind == Node::End) {
          *err = "missing argument to repetition operator";
          return false;
        }
        char q = p_[i_++];
        n.min = q == '+' ? 1 : 0;
        n.max = q == '?' ? 1 : -1;
      }
      out->back().push_back(std::move(n));
    }
    return true;
  }

  bool Atom(Node* n, std::string* err) {
    char c = p_[i_++];
    switch (c) {
      case '.': n->kind = Node::Any; return true;
      case '^': n->kind = Node::Start; return true;
      case '$': n->kind = Node::End; return true;
      case '*':
      case '+':
      case '?': *err = "missing argument to repetition operator"; return false;
      case '(':
        n->kind = Node::Group;
        if (!Alternatives(&n->alts, err)) return false;
        if (i_ >= p_.size()) {
          *err = "missing )";
          return false;
        }
        ++i_;
        return true;
      case '[': return Class(n, err);
      case '\\':
        if (i_ >= p_.size()) {
          *err = "trailing backslash";
          return false;
        }
        n->c = p_[i_++];
        if (std::isalnum(static_cast<unsigned char>(n->c))) {
          *err = std::string("unsupported escape \\") + n->c;
          return false;
        }
        return true;
      default: n->c = c; return true;
    }
  }

  bool Class(Node* n, std::string* err) {
    n->kind = Node::Class;
    if (i_ < p_.size() && p_[i_] == '^') {
      n->negated = true;
      ++i_;
    }
    bool first = true;
    while (i_ < p_.size() && (p_[i_] != ']' || first)) {
      first = false;
      unsigned char lo = static_cast<unsigned char>(p_[i_++]);
      if (lo == '\\' && i_ < p_.size()) lo = static_cast<unsigned char>(p_[i_++]);
      unsigned char hi = lo;
      if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']') {
        hi = static_cast<unsigned char>(p_[i_ + 1]);
        i_ += 2;
      }
      n->ranges.emplace_back(lo, hi);
    }
    if (i_ >= p_.size()) {
      *err = "missing ]";
      return false;
    }
    ++i_;
    return true;
  }

  std::string_view p_;
  size_t i_ = 0;
};

using Cont = std::function<bool(size_t)>;

bool MatchSeq(const Seq& seq, size_t k, std::string_view text, size_t pos, const Cont& cont);

// Matches one occurrence of node n at pos.
bool MatchOne(const Node& n, std::string_view text, size_t pos, const Cont& cont) {
  switch (n.kind) {
    case Node::Char: return pos < text.size() && text[pos] == n.c && cont(pos + 1);
    case Node::Any: return pos < text.size() && text[pos] != '\n' && cont(pos + 1);
    case Node::Class: {
      if (pos >= text.size()) return false;
      auto c = static_cast<unsigned char>(text[pos]);
      bool in = false;
      for (const auto& r : n.ranges) in = in || (c >= r.first && c <= r.second);
      return in != n.negated && cont(pos + 1);
    }
    case Node::Group:
      for (const Seq& alt : n.alts)
        if (MatchSeq(alt, 0, text, pos, cont)) return true;
      return false;
    case Node::Start: return pos == 0 && cont(pos);
    case Node::End: return pos == text.size() && cont(pos);
  }
  return false;
}

// Matches node n repeated `count` times so far, greedily.
bool MatchRepeat(const Node& n, int count, std::string_view text, size_t pos, const Cont& cont) {
  if (n.max < 0 || count < n.max) {
    bool more = MatchOne(n, text, pos, [&](size_t next) {
      if (next == pos) return false;  // no progress
      return MatchRepeat(n, count + 1, text, next, cont);
    });
    if (more) return true;
  }
  return count >= n.min && cont(pos);
}

bool MatchSeq(const Seq& seq, size_t k, std::string_view text, size_t pos, const Cont& cont) {
  if (k == seq.size()) return cont(pos);
  const Node& n = seq[k];
  Cont next = [&](size_t p) { return MatchSeq(seq, k + 1, text, p, cont); };
  if (n.min == 1 && n.max == 1) return MatchOne(n, text, pos, next);
  return MatchRepeat(n, 0, text, pos, next);
}

}  // namespace

std::optional<MiniRegex> MiniRegex::Compile(std::string_view pattern, std::string* error) {
  MiniRegex re;
  re.alts_ = std::make_shared<std::vector<Seq>>();
  RegexParser p(pattern);
  if (!p.Parse(re.alts_.get(), error)) return std::nullopt;
  return re;
}

bool MiniRegex::Search(std::string_view text) const {
  for (size_t start = 0; start <= text.size(); ++start) {
    for (const Seq& alt : *alts_) {
      if (MatchSeq(alt, 0, text, start, [](size_t) { return true; })) return true;
    }
  }
  return false;
}

std::optional<std::string> UnquoteGo(std::string_view lit) {
  if (lit.size() < 2) return std::nullopt;
  char q = lit.front();
  if (lit.back() != q) return std::nullopt;
  std::string_view body = lit.substr(1, lit.size() - 2);
  if (q == '`') {
    if (body.find('`') != std::string_view::npos) return std::nullopt;
    return std::string(body);
  }
  if (q != '"') return std::nullopt;
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= body.size()) return std::nullopt;
    char e = body[i];
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 >= body.size() || !std::isxdigit(static_cast<unsigned char>(body[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(body[i + 2])))
          return std::nullopt;
        out += static_cast<char>(std::stoi(std::string(body.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace starlark::testing
