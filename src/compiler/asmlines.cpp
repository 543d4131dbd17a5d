#include "compiler/asmlines.h"

namespace tvx {

void AsmLines::Add(std::string_view line) {
  text_.append(line);
  text_.push_back('\n');
  ends_.push_back(static_cast<uint32_t>(text_.size()));
}

void AsmLines::Add(std::string_view a, std::string_view b) {
  text_.append(a);
  text_.append(b);
  text_.push_back('\n');
  ends_.push_back(static_cast<uint32_t>(text_.size()));
}

void AsmLines::Add(std::string_view a, std::string_view b, std::string_view c) {
  text_.append(a);
  text_.append(b);
  text_.append(c);
  text_.push_back('\n');
  ends_.push_back(static_cast<uint32_t>(text_.size()));
}

void AsmLines::Add(const std::vector<std::string>& lines) {
  for (const auto& l : lines) Add(l);
}

void AsmLines::Add(const AsmLines& lines) {
  auto base = static_cast<uint32_t>(text_.size());
  text_.append(lines.text_);
  ends_.reserve(ends_.size() + lines.ends_.size());
  for (uint32_t e : lines.ends_) ends_.push_back(base + e);
}

void AsmLines::AddFront(const AsmLines& lines) {
  auto shift = static_cast<uint32_t>(lines.text_.size());
  text_.insert(0, lines.text_);
  for (uint32_t& e : ends_) e += shift;
  ends_.insert(ends_.begin(), lines.ends_.begin(), lines.ends_.end());
}

std::string_view AsmLines::operator[](size_t i) const {
  size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(text_).substr(begin, ends_[i] - 1 - begin);
}

void AsmLines::Reserve(size_t lines, size_t chars) {
  ends_.reserve(lines);
  text_.reserve(chars);
}

std::vector<std::string> AsmLines::ToVector() const {
  std::vector<std::string> out;
  out.reserve(Size());
  for (size_t i = 0; i < Size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

}  // namespace tvx
