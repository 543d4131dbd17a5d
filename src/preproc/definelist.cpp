#include "preproc/definelist.h"

namespace tvx {

void DefineList::UpdateStop(unsigned char b) { stop_[b] = b >= 0x80 || tree_.MayStartWith(b); }

void DefineList::Add(std::string_view name, std::string_view value) {
  tree_.Insert(name, ExpandDollarEscapes(value));
  if (!name.empty()) UpdateStop(static_cast<unsigned char>(name[0]));
}

bool DefineList::Defined(std::string_view name) const { return tree_.Get(name) != nullptr; }

bool DefineList::Delete(std::string_view name) {
  bool deleted = tree_.Delete(name);
  if (!name.empty()) UpdateStop(static_cast<unsigned char>(name[0]));
  return deleted;
}

const std::string* DefineList::Value(std::string_view name) const { return tree_.Get(name); }

DefineList::PrefixMatch DefineList::LongestPrefixString(std::string_view text) const {
  PrefixMatch m;
  size_t len = 0;
  const std::string* value = nullptr;
  if (tree_.LongestPrefix(text, &len, &value)) {
    m.found = true;
    m.name = text.substr(0, len);
    m.value = *value;
  }
  return m;
}

std::string DefineList::ReplaceDefines(std::string_view text) const {
  std::string out;
  ReplaceDefinesInto(text, &out);
  return out;
}

bool DefineList::ReplaceDefinesInto(std::string_view text, std::string* out, size_t maxLen) const {
  if (tree_.Size() == 0) {
    if (out->size() + text.size() > maxLen) return false;
    out->append(text);
    return true;
  }
  out->reserve(out->size() + text.size());
  size_t pos = 0;
  size_t copyFrom = 0;  // start of the pending run of unmatched input
  const char* const p = text.data();
  const size_t n = text.size();
  while (pos < n) {
    // The common case: an ASCII byte no name starts with.
    if (!stop_[static_cast<unsigned char>(p[pos])]) {
      ++pos;
      continue;
    }
    if (!tree_.MayStartWith(static_cast<unsigned char>(p[pos]))) {
      pos += Utf8SequenceLength(text.substr(pos));
      continue;
    }
    size_t len = 0;
    const std::string* value = nullptr;
    if (tree_.LongestPrefix(text.substr(pos), &len, &value) && len > 0) {
      out->append(text.data() + copyFrom, pos - copyFrom);
      if (out->size() + value->size() > maxLen) return false;
      out->append(*value);
      pos += len;
      copyFrom = pos;
      continue;
    }
    pos += Utf8SequenceLength(text.substr(pos));
  }
  if (out->size() + (text.size() - copyFrom) > maxLen) return false;
  out->append(text.data() + copyFrom, text.size() - copyFrom);
  return true;
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

unsigned char HexToByte(char hi, char lo) {
  int h = HexDigitValue(hi), l = HexDigitValue(lo);
  if (h < 0) h = 0;
  if (l < 0) l = 0;
  return static_cast<unsigned char>(h * 16 + l);
}

std::string ExpandDollarEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '$') {
      out.push_back(c);
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '$') {
      out.push_back('$');
      i += 2;
    } else if (i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexToByte(text[i + 1], text[i + 2])));
      i += 3;
    } else {
      out.push_back('$');
      ++i;
    }
  }
  return out;
}

size_t Utf8SequenceLength(std::string_view text) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  auto cont = [&](size_t i, unsigned char lo, unsigned char hi) {
    return i < text.size() && b(i) >= lo && b(i) <= hi;
  };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 1;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    unsigned char hi = c == 0xED ? 0x9F : 0xBF;  // no surrogates
    return cont(1, lo, hi) && cont(2, 0x80, 0xBF) ? 3 : 1;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 1;
  }
  return 1;
}

}  // namespace tvx
