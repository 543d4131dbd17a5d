#include "util/params.h"

#include "util/strings.h"

namespace tvx {

bool SplitParamViews(std::string_view text, std::vector<std::string_view>* params) {
  // A parameter is one contiguous piece of the text, its quotes included:
  // it runs from a non-blank up to the next blank outside quotes.
  params->clear();
  std::string_view s = TrimSpace(text);
  const char* p = s.data();
  const char* const end = p + s.size();
  bool inString = false;
  while (p != end) {
    while (*p == ' ' || *p == '\t') ++p;  // s ends in a non-blank
    const char* start = p;
    for (; p != end; ++p) {
      const char c = *p;
      if (c > '"') continue;  // most characters: neither blank, tab nor quote
      if (c == '"') {
        inString = !inString;
      } else if ((c == ' ' || c == '\t') && !inString) {
        break;
      }
    }
    params->emplace_back(start, static_cast<size_t>(p - start));
  }
  return !inString;
}

Result<std::vector<std::string>> ParseParams(std::string_view text, std::string_view unterminatedMessage) {
  std::vector<std::string_view> views;
  if (!SplitParamViews(text, &views)) return MakeError(std::string(unterminatedMessage));
  return std::vector<std::string>(views.begin(), views.end());
}

bool ValidateIdentifier(std::string_view w) {
  if (w.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(w[0])) return false;
  for (char c : w.substr(1)) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool IsStringLiteral(std::string_view s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

Result<int64_t> ParseInt64(std::string_view text, int base) {
  std::string_view d = text;
  bool neg = false;
  if (!d.empty() && (d[0] == '+' || d[0] == '-')) {
    neg = d[0] == '-';
    d.remove_prefix(1);
  }
  if (d.empty()) return Errorf("parsing %q: invalid syntax", text);
  // Accumulate as a negative number so that INT64_MIN parses.
  const int64_t minV = INT64_MIN;
  int64_t acc = 0;
  bool overflow = false;
  for (char c : d) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
    else return Errorf("parsing %q: invalid syntax", text);
    if (v >= base) return Errorf("parsing %q: invalid syntax", text);
    if (!overflow) {
      if (acc < (minV + v) / base) {
        overflow = true;
      } else {
        acc = acc * base - v;
      }
    }
  }
  if (overflow || (!neg && acc == minV)) return Errorf("parsing %q: value out of range", text);
  return neg ? acc : -acc;
}

namespace {

Result<int64_t> EvaluateTerm(std::string_view term, const ConstLookup& lookup) {
  std::string_view t = TrimSpace(term);
  if (t.empty()) return MakeError("empty term");
  char c = t[0];
  if (c == '$') {
    auto v = ParseInt64(t.substr(1), 16);
    if (!v) return Wrapf(v.error(), "invalid hex number: %w");
    return *v;
  }
  if (c == '%') {
    auto v = ParseInt64(t.substr(1), 2);
    if (!v) return Wrapf(v.error(), "invalid binary number: %w");
    return *v;
  }
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
    std::string name(t);
    if (!lookup) return Errorf("constant %q not supported (no lookup function)", name);
    auto v = lookup(name);
    if (!v) return Errorf("constant %q not found", name);
    return *v;
  }
  auto v = ParseInt64(t, 10);
  if (!v) return Wrapf(v.error(), "invalid decimal number: %w");
  return *v;
}

bool IsOperator(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '&' || c == '|' || c == '^';
}

}  // namespace

Result<int64_t> EvaluateExpression(std::string_view expr, const ConstLookup& lookup) {
  std::string_view e = TrimSpace(expr);
  if (e.empty()) return MakeError("empty expression");
  // Most expressions are a plain decimal number.
  if (e.size() <= 18) {
    int64_t v = 0;
    size_t i = 0;
    while (i < e.size() && e[i] >= '0' && e[i] <= '9') v = v * 10 + (e[i++] - '0');
    if (i == e.size()) return v;
  }
  // Errors point into expr: at the offending term, or at the operator that
  // lacks one.
  auto at = [&](Error err, std::string_view piece) {
    return AtColumnOf(std::move(err), expr, static_cast<int>(piece.data() - expr.data()) + 1);
  };
  // The operators cut the text into pieces; every piece must be a term, so
  // there is one more term than operators, strictly alternating. Where they
  // do not, the first operator with nothing before it, or the last one with
  // nothing after it, lacks its term.
  size_t terms = 0, ops = 0;
  bool inTerm = false;
  size_t missing = std::string_view::npos;
  for (size_t i = 0; i < e.size(); ++i) {
    if (IsOperator(e[i])) {
      if (!inTerm && missing == std::string_view::npos) missing = i;
      terms += inTerm ? 1 : 0;
      inTerm = false;
      ++ops;
    } else {
      inTerm = true;
    }
  }
  if (!inTerm && missing == std::string_view::npos) missing = e.size() - 1;
  terms += inTerm ? 1 : 0;
  if (terms == 0) return at(MakeError("no terms in expression"), e.substr(missing));
  if (terms != ops + 1) return at(MakeError("mismatched operators and terms"), e.substr(missing));

  // Then the terms are taken from left to right.
  size_t pos = 0;
  // A term of blanks alone is shown at the operator found in its place (or,
  // at the end, at the one before it).
  auto termAt = [&](Error err, std::string_view term, size_t opAt) {
    if (!term.empty()) return at(std::move(err), term);
    return at(std::move(err), e.substr(pos < e.size() ? pos : opAt));
  };
  auto nextTerm = [&]() {
    size_t start = pos;
    while (pos < e.size() && !IsOperator(e[pos])) ++pos;
    return TrimSpace(e.substr(start, pos - start));
  };
  std::string_view term = nextTerm();
  auto first = EvaluateTerm(term, lookup);
  if (!first) return termAt(Wrapf(first.error(), "term %q: %w", term), term, 0);
  // Unsigned arithmetic keeps overflow defined; results wrap like 64-bit two's complement.
  uint64_t value = static_cast<uint64_t>(*first);
  while (pos < e.size()) {
    const size_t opAt = pos;
    char op = e[pos++];
    term = nextTerm();
    auto next = EvaluateTerm(term, lookup);
    if (!next) return termAt(Wrapf(next.error(), "term %q: %w", term), term, opAt);
    uint64_t n = static_cast<uint64_t>(*next);
    switch (op) {
      case '+': value += n; break;
      case '-': value -= n; break;
      case '*': value *= n; break;
      case '/': {
        int64_t a = static_cast<int64_t>(value), b = static_cast<int64_t>(n);
        if (b == 0) return at(MakeError("division by zero"), term);
        if (a == INT64_MIN && b == -1) {
          value = static_cast<uint64_t>(INT64_MIN);
        } else {
          value = static_cast<uint64_t>(a / b);
        }
        break;
      }
      case '&': value &= n; break;
      case '|': value |= n; break;
      case '^': value ^= n; break;
    }
  }
  return static_cast<int64_t>(value);
}

}  // namespace tvx
