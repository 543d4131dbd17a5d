// The fenced blocks of the Markdown pages under docs/ and of README.md.
#pragma once

#include <string>
#include <vector>

namespace tvx::docs {

struct Fence {
  std::string info;  // the info string after the opening ``` (trimmed)
  std::string text;  // the lines between the fences, each with its line feed
  int line = 0;      // line number of the opening fence, from 1
  bool closed = false;  // a closing ``` line was found before the end
};

// Every fenced block of a page, in order. A fence opens with ``` at the start
// of a line and closes with a line that is ``` alone.
std::vector<Fence> ReadFences(const std::string& markdown);

// The heading lines (starting with '#') of a page outside fenced blocks, and
// the table rows (starting with '|').
std::vector<std::string> HeadingLines(const std::string& markdown);
std::vector<std::string> TableRows(const std::string& markdown);

// The texts between backticks on a line.
std::vector<std::string> BacktickedWords(const std::string& line);

std::string ReadTextFile(const std::string& path);

}  // namespace tvx::docs
