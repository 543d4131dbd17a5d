#include "compiler/asmlines.h"

#include <algorithm>

namespace tvx {

void AsmLines::grow(size_t n) {
  // Doubling keeps appends linear; resize fills the new room once.
  text_.resize(std::max(used_ + n, std::max<size_t>(2 * text_.size(), 4096)));
}

void AsmLines::Add(const std::vector<std::string>& lines) {
  for (const auto& l : lines) Add(l);
}

void AsmLines::Add(const AsmLines& lines) {
  auto base = static_cast<uint32_t>(used_);
  char* p = room(lines.used_);
  if (lines.used_ != 0) std::memcpy(p, lines.text_.data(), lines.used_);
  used_ += lines.used_;
  ends_.reserve(ends_.size() + lines.ends_.size());
  for (uint32_t e : lines.ends_) ends_.push_back(base + e);
}

void AsmLines::AddFront(const AsmLines& lines) {
  const size_t shift = lines.used_;
  if (shift == 0) return;
  room(shift);
  if (used_ != 0) std::memmove(text_.data() + shift, text_.data(), used_);
  std::memcpy(text_.data(), lines.text_.data(), shift);
  used_ += shift;
  for (uint32_t& e : ends_) e += static_cast<uint32_t>(shift);
  ends_.insert(ends_.begin(), lines.ends_.begin(), lines.ends_.end());
}

std::string_view AsmLines::operator[](size_t i) const {
  size_t begin = i == 0 ? 0 : ends_[i - 1];
  return Text().substr(begin, ends_[i] - 1 - begin);
}

void AsmLines::Reserve(size_t lines, size_t chars) {
  ends_.reserve(lines);
  if (chars > text_.size()) text_.resize(chars);
}

std::vector<std::string> AsmLines::ToVector() const {
  std::vector<std::string> out;
  out.reserve(Size());
  for (size_t i = 0; i < Size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

}  // namespace tvx
