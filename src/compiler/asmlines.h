// Assembler output lines kept as one text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// AsmLines holds lines as one text in which every line is followed by a line
// feed, and records where each line ends. Adding a line copies its characters
// once, and the finished file is the text as it stands. A line is what was
// added as one: text that itself holds a line feed still counts as one line.
// Whatever else is kept per line belongs in a vector beside ends_, indexed
// the same way.
class AsmLines {
 public:
  void Add(std::string_view line);
  // Adds one line made of a followed by b.
  void Add(std::string_view a, std::string_view b);
  // Adds one line made of a, b and c.
  void Add(std::string_view a, std::string_view b, std::string_view c);
  void Add(const std::vector<std::string>& lines);
  void Add(const AsmLines& lines);
  // Puts lines before the first line (the text moves up in place).
  void AddFront(const AsmLines& lines);

  size_t Size() const { return ends_.size(); }
  bool Empty() const { return ends_.empty(); }
  // Line i without its line feed.
  std::string_view operator[](size_t i) const;
  // All lines, each followed by a line feed.
  const std::string& Text() const { return text_; }

  void Reserve(size_t lines, size_t chars);
  std::vector<std::string> ToVector() const;

 private:
  std::string text_;
  std::vector<uint32_t> ends_;  // offset in text_ just past each line's line feed
};

}  // namespace tvx
