// Nearest-name hints for the names ACME reports undefined.
#include "driver/acme_hints.h"

#include <unordered_set>

#include "compiler/suggest.h"
#include "util/format.h"
#include "util/opcodes6502.h"
#include "util/strings.h"

namespace tvx {
namespace {

constexpr std::string_view kUndefinedPrefix = "Value not defined (";
constexpr std::string_view kUndefinedSuffix = ").";

bool NameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }

// The name at the start of s, or "".
std::string_view LeadingName(std::string_view s) {
  if (s.empty() || !NameStart(s[0])) return {};
  size_t end = 1;
  while (end < s.size() && NameChar(s[end])) ++end;
  return s.substr(0, end);
}

// Every name-like word of the text.
void AddWords(std::string_view text, std::unordered_set<std::string_view>& words) {
  size_t i = 0;
  while (i < text.size()) {
    if (NameStart(text[i]) && (i == 0 || (!NameChar(text[i - 1]) && text[i - 1] != '$' && text[i - 1] != '%'))) {
      size_t j = i;
      while (j < text.size() && NameChar(text[j])) ++j;
      words.insert(text.substr(i, j - i));
      i = j;
      continue;
    }
    ++i;
  }
}

}  // namespace

std::string_view UndefinedName(const AcmeMessage& m) {
  std::string_view t = m.text;
  if (!StartsWith(t, kUndefinedPrefix) || !EndsWith(t, kUndefinedSuffix)) return {};
  t = t.substr(kUndefinedPrefix.size(), t.size() - kUndefinedPrefix.size() - kUndefinedSuffix.size());
  return t;
}

std::vector<std::string> AssemblerDefinedNames(std::string_view asmText) {
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;
  while (!asmText.empty()) {
    const size_t nl = asmText.find('\n');
    std::string_view line = asmText.substr(0, nl);
    asmText.remove_prefix(nl == std::string_view::npos ? asmText.size() : nl + 1);

    const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    line = TrimSpace(line);
    if (StartsWith(line, "!addr ") || StartsWith(line, "!address ")) {
      line = TrimSpace(line.substr(line.find(' ')));
    } else if (!line.empty() && line[0] == '!') {
      continue;  // other directives define nothing global here
    }
    std::string_view name = LeadingName(line);
    if (name.empty() || (indented && IsMnemonic(name))) continue;
    // An indented word is a label only when no operand follows it the way
    // an instruction's would (ACME takes "name = value" and "name" alone).
    if (indented) {
      std::string_view rest = TrimSpace(line.substr(name.size()));
      if (!rest.empty() && rest[0] != '=' && rest[0] != ':' && rest[0] != ';' && !IsMnemonic(LeadingName(rest))) {
        continue;
      }
    }
    if (seen.insert(name).second) names.emplace_back(name);
  }
  return names;
}

std::string AcmeNameHints::For(const AcmeMessage& m) {
  const std::string_view name = UndefinedName(m);
  if (name.empty() || !NameStart(name[0])) return "";
  if (!names_) {
    // Only names a source line (the program's or a library's) spells out.
    std::unordered_set<std::string_view> written;
    for (const Line& l : prog_.pre.lines) AddWords(l.text, written);
    std::vector<std::string> names;
    for (std::string& n : AssemblerDefinedNames(prog_.lines.Text())) {
      if (written.count(n) != 0) names.push_back(std::move(n));
    }
    names_ = std::move(names);
  }
  std::string near = NearestName(name, *names_);
  return near.empty() ? std::string() : Sprintf("did you mean %s?", near);
}

}  // namespace tvx
