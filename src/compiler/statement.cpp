#include "compiler/statement.h"

#include <bit>

#include "util/format.h"

namespace tvx {
namespace {

// a equals the upper-case keyword k in any case. EqualFold would measure k
// on every call; this runs for most statements on every line.
bool IsKeyword(std::string_view a, const char* k) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (k[i] == '\0') return false;
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (k[i] != c) return false;
  }
  return k[i] == '\0';
}

bool HasKeywordForm(const StatementSpec& spec, const SplitLine& line, uint64_t count) {
  if (spec.keywords.empty() || (spec.keywordCounts & count) == 0 || line.params.empty()) return false;
  for (const char* k : spec.keywords) {
    if (IsKeyword(line.params[0], k)) return true;
  }
  return false;
}

}  // namespace

Status StatementRegistry::Register(Statement s) {
  for (const char* k : s.spec.keywords) {
    for (const Statement& other : statements_) {
      for (const char* o : other.spec.keywords) {
        if (std::string_view(k) == o) {
          return Errorf("statement %s states the keyword %s of statement %s", s.spec.name, k, other.spec.name);
        }
      }
    }
  }
  const auto index = static_cast<uint32_t>(statements_.size());
  const uint64_t counts = (s.spec.keywords.empty() ? 0 : s.spec.keywordCounts) |
                          (s.spec.matches ? s.spec.shortCounts : 0);
  statements_.push_back(std::move(s));
  for (size_t n = 0; n < byCount_.size(); ++n) {
    if ((counts & (uint64_t{1} << n)) != 0) byCount_[n].push_back(index);
  }
  return Ok();
}

const Statement* StatementRegistry::Named(std::string_view name) const {
  for (const Statement& s : statements_) {
    if (name == s.spec.name) return &s;
  }
  return nullptr;
}

const Statement* StatementRegistry::Find(const SplitLine& line, const CompilerContext& ctx) const {
  const uint64_t count = ParamCount(line.params.size());
  for (uint32_t i : byCount_[std::countr_zero(count)]) {
    const StatementSpec& spec = statements_[i].spec;
    if (HasKeywordForm(spec, line, count)) return &statements_[i];
    if ((spec.shortCounts & count) != 0 && spec.matches && spec.matches(line, ctx)) return &statements_[i];
  }
  return nullptr;
}

}  // namespace tvx
