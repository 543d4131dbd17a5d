#include "docs/doc_blocks.h"

#include <fstream>
#include <sstream>

namespace tvx::docs {
namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsFence(const std::string& line) { return line.rfind("```", 0) == 0; }

// Calls f(line) for every line outside fenced blocks.
template <typename F>
void ForEachProseLine(const std::string& markdown, F f) {
  bool inFence = false;
  for (const std::string& line : Lines(markdown)) {
    if (IsFence(line)) {
      inFence = !inFence;
      continue;
    }
    if (!inFence) f(line);
  }
}

}  // namespace

std::vector<Fence> ReadFences(const std::string& markdown) {
  std::vector<Fence> fences;
  std::vector<std::string> lines = Lines(markdown);
  for (size_t k = 0; k < lines.size(); ++k) {
    if (!IsFence(lines[k])) continue;
    Fence f;
    f.info = Trim(lines[k].substr(3));
    f.line = static_cast<int>(k) + 1;
    for (++k; k < lines.size() && Trim(lines[k]) != "```"; ++k) f.text += lines[k] + "\n";
    f.closed = k < lines.size();
    fences.push_back(f);
  }
  return fences;
}

std::vector<std::string> HeadingLines(const std::string& markdown) {
  std::vector<std::string> out;
  ForEachProseLine(markdown, [&](const std::string& line) {
    if (!line.empty() && line[0] == '#') out.push_back(line);
  });
  return out;
}

std::vector<std::string> TableRows(const std::string& markdown) {
  std::vector<std::string> out;
  ForEachProseLine(markdown, [&](const std::string& line) {
    if (!line.empty() && line[0] == '|') out.push_back(line);
  });
  return out;
}

std::vector<std::string> BacktickedWords(const std::string& line) {
  std::vector<std::string> words;
  for (size_t open = line.find('`'); open != std::string::npos;) {
    size_t close = line.find('`', open + 1);
    if (close == std::string::npos) break;
    words.push_back(line.substr(open + 1, close - open - 1));
    open = line.find('`', close + 1);
  }
  return words;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tvx::docs
