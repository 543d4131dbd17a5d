#include "compiler/asmlines.h"

#include <algorithm>

namespace tvx {

AsmLines::AsmLines(const AsmLines& other) : ends_(other.ends_) {
  ReserveText(other.used_);
  if (other.used_ != 0) std::memcpy(text_.get(), other.text_.get(), other.used_);
  used_ = other.used_;
}

AsmLines& AsmLines::operator=(const AsmLines& other) {
  if (this != &other) *this = AsmLines(other);
  return *this;
}

void AsmLines::ReserveText(size_t chars) {
  if (chars <= capacity_) return;
  auto bigger = std::make_unique_for_overwrite<char[]>(chars);
  if (used_ != 0) std::memcpy(bigger.get(), text_.get(), used_);
  text_ = std::move(bigger);
  capacity_ = chars;
}

void AsmLines::Grow(size_t n) {
  // Doubling keeps appends linear.
  ReserveText(std::max(used_ + n, std::max<size_t>(2 * capacity_, 4096)));
}

void AsmLines::Add(const std::vector<std::string>& lines) {
  for (const auto& l : lines) Add(l);
}

void AsmLines::Add(const AsmLines& lines) {
  auto base = static_cast<uint32_t>(used_);
  char* p = Room(lines.used_);
  if (lines.used_ != 0) std::memcpy(p, lines.text_.get(), lines.used_);
  used_ += lines.used_;
  ends_.reserve(ends_.size() + lines.ends_.size());
  for (uint32_t e : lines.ends_) ends_.push_back(base + e);
}

void AsmLines::AddFront(const AsmLines& lines) {
  const size_t shift = lines.used_;
  if (shift == 0) return;
  Room(shift);
  if (used_ != 0) std::memmove(text_.get() + shift, text_.get(), used_);
  std::memcpy(text_.get(), lines.text_.get(), shift);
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
  ReserveText(chars);
}

std::vector<std::string> AsmLines::ToVector() const {
  std::vector<std::string> out;
  out.reserve(Size());
  for (size_t i = 0; i < Size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

}  // namespace tvx
