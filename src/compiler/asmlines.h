// Assembler output lines kept as one text.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx {

// AsmLines holds lines as one text in which every line is followed by a line
// feed, and records where each line ends. Adding a line copies its characters
// once, and the finished file is the text as it stands. A line is what was
// added as one: text that itself holds a line feed still counts as one line.
// Whatever else is kept per line belongs in a vector beside ends_, indexed
// the same way.
//
// The adding functions are inline: most lines are made of literal pieces
// ("\tlda ", a name), whose copies then compile to a few moves.
class AsmLines {
 public:
  AsmLines() = default;
  AsmLines(const AsmLines& other);
  AsmLines& operator=(const AsmLines& other);
  // A moved-from AsmLines is empty.
  AsmLines(AsmLines&& other) noexcept { swap(other); }
  AsmLines& operator=(AsmLines&& other) noexcept {
    AsmLines gone(std::move(other));
    swap(gone);
    return *this;
  }
  void swap(AsmLines& other) noexcept {
    std::swap(text_, other.text_);
    std::swap(used_, other.used_);
    std::swap(capacity_, other.capacity_);
    std::swap(ends_, other.ends_);
  }

  void Add(std::string_view line) {
    char* p = Room(line.size() + 1);
    p = Put(p, line);
    Finish(p);
  }
  // Adds one line made of a followed by b.
  void Add(std::string_view a, std::string_view b) {
    char* p = Room(a.size() + b.size() + 1);
    p = Put(p, a);
    p = Put(p, b);
    Finish(p);
  }
  // Adds one line made of a, b and c.
  void Add(std::string_view a, std::string_view b, std::string_view c) {
    char* p = Room(a.size() + b.size() + c.size() + 1);
    p = Put(p, a);
    p = Put(p, b);
    p = Put(p, c);
    Finish(p);
  }
  void Add(const std::vector<std::string>& lines);
  void Add(const AsmLines& lines);
  // Puts lines before the first line (the text moves up in place).
  void AddFront(const AsmLines& lines);

  size_t Size() const { return ends_.size(); }
  bool Empty() const { return ends_.empty(); }
  // Line i without its line feed.
  std::string_view operator[](size_t i) const;
  // All lines, each followed by a line feed.
  std::string_view Text() const { return std::string_view(text_.get(), used_); }

  void Reserve(size_t lines, size_t chars);
  std::vector<std::string> ToVector() const;

 private:
  // Where n more characters go, growing the text when needed.
  char* Room(size_t n) {
    if (capacity_ - used_ < n) Grow(n);
    return text_.get() + used_;
  }
  static char* Put(char* p, std::string_view s) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
  }
  // Ends the line whose characters run up to p.
  void Finish(char* p) {
    *p++ = '\n';
    used_ = static_cast<size_t>(p - text_.get());
    ends_.push_back(static_cast<uint32_t>(used_));
  }
  void Grow(size_t n);
  void ReserveText(size_t chars);

  // The lines in the first used_ of capacity_ characters; the rest is room,
  // left uninitialised.
  std::unique_ptr<char[]> text_;
  size_t used_ = 0;
  size_t capacity_ = 0;
  std::vector<uint32_t> ends_;  // offset in text_ just past each line's line feed
};

}  // namespace tvx
