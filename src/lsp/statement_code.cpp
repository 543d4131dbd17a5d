#include "lsp/statement_code.h"

#include <map>
#include <optional>

#include "util/format.h"
#include "util/opcodes6502.h"
#include "util/strings.h"

namespace tvx::lsp {
namespace {

// "name = value" assignments of the output (absolute variables, constants):
// what decides between the zero-page and the absolute forms.
std::map<std::string, long, std::less<>> AssignedValues(const AsmLines& lines) {
  std::map<std::string, long, std::less<>> values;
  auto number = [](std::string_view s) -> std::optional<long> {
    s = TrimSpace(s);
    int base = 10;
    if (!s.empty() && s[0] == '$') {
      base = 16;
      s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 12) return std::nullopt;
    std::string t(s);
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, base);
    if (*end != '\0') return std::nullopt;
    return v;
  };
  for (size_t i = 0; i < lines.Size(); ++i) {
    std::string_view l = lines[i];
    size_t eq = l.find('=');
    if (eq == std::string_view::npos || l.find(';') < eq) continue;
    std::string_view name = TrimSpace(l.substr(0, eq));
    if (name.empty() || name.find(' ') != std::string_view::npos || name.find('\t') != std::string_view::npos) continue;
    if (std::optional<long> v = number(l.substr(eq + 1))) values.emplace(std::string(name), *v);
  }
  return values;
}

}  // namespace

std::string StatementCodeMarkdown(const CompiledProgram& prog, const std::string& file, int line) {
  std::vector<int32_t> sources;
  for (size_t i = 0; i < prog.pre.lines.size(); ++i) {
    const Line& l = prog.pre.lines[i];
    if (l.lineNo == line && l.filename == file) sources.push_back(static_cast<int32_t>(i));
  }
  if (sources.empty()) return "";
  std::map<std::string, long, std::less<>> values;
  bool haveValues = false;
  std::string body;
  int bytes = 0, cycles = 0, count = 0;
  bool more = false;
  for (size_t i = 0; i < prog.origins.size() && i < prog.lines.Size(); ++i) {
    bool mine = false;
    for (int32_t s : sources) mine = mine || prog.origins[i] == s;
    if (!mine) continue;
    std::string_view text = prog.lines[i];
    std::string_view code = TrimSpace(text);
    if (code.empty() || code[0] == ';') continue;  // the echo of the source line and other comments
    if (!haveValues) {
      values = AssignedValues(prog.lines);
      haveValues = true;
    }
    LineCost c = AssemblerLineCost(code, [&](std::string_view name) -> std::optional<long> {
      auto it = values.find(name);
      if (it == values.end()) return std::nullopt;
      return it->second;
    });
    std::string cost;
    if (c.instruction) {
      cost = Sprintf("%d byte%s, %d%s cycles", c.bytes, c.bytes == 1 ? "" : "s", c.cycles, c.extraCycle ? "+" : "");
    } else if (c.bytes > 0) {
      cost = Sprintf("%d byte%s", c.bytes, c.bytes == 1 ? "" : "s");
    }
    std::string shown(code);
    if (shown.size() < 28) shown.resize(28, ' ');
    body += shown + (cost.empty() ? "" : "; " + cost) + "\n";
    bytes += c.bytes;
    cycles += c.cycles;
    more = more || c.extraCycle;
    ++count;
  }
  if (count == 0) return "";
  std::string head = Sprintf("**6502 code**: %d byte%s, %d%s cycles", bytes, bytes == 1 ? "" : "s", cycles,
                             more ? "+" : "");
  std::string md = head + "\n```asm\n" + body + "```";
  if (more) md += "\n\n+: one cycle more when a page is crossed or a branch is taken";
  return md;
}

}  // namespace tvx::lsp
