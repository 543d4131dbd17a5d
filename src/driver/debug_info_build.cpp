#include "driver/debug_info_build.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>


namespace tvx {
namespace {

// "al C:08f5 .add" lines: label name to address.
std::unordered_map<std::string, uint16_t> ParseLabels(std::string_view text) {
  std::unordered_map<std::string, uint16_t> labels;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() < 11 || line.substr(0, 5) != "al C:" || line[9] != ' ' || line[10] != '.') continue;
    unsigned addr = 0;
    bool ok = true;
    for (char c : line.substr(5, 4)) {
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) ok = false;
      addr = addr * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
    }
    std::string_view name = line.substr(11);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.remove_suffix(1);
    if (ok) labels.emplace(std::string(name), static_cast<uint16_t>(addr));
  }
  return labels;
}

}  // namespace

debug::DebugInfo BuildDebugInfo(const CompiledProgram &prog, const std::vector<ReportRange> &ranges,
                                std::string_view labelText, std::string_view prg) {
  debug::DebugInfo info;
  info.programHash = debug::ProgramHash(prg);
  info.programSize = static_cast<uint32_t>(prg.size());
  if (prg.size() >= 2) {
    info.loadAddress =
        static_cast<uint16_t>(static_cast<unsigned char>(prg[0]) | static_cast<unsigned char>(prg[1]) << 8);
  }
  auto labels = ParseLabels(labelText);

  // The variables and the constant strings are data, from the line after the
  // first of their headings (a program may have strings but no variables)
  // up to the deferred ASM blocks, which are code again (lines counted from
  // 1, as in ACME's report).
  size_t dataFirst = SIZE_MAX, dataEnd = SIZE_MAX;
  std::unordered_map<std::string, size_t> lineOfLabel;
  auto sectionOf = [&](SectionKind kind) -> const OutputSection * {
    for (const OutputSection &s : prog.sections) {
      if (s.kind == kind) return &s;
    }
    return nullptr;
  };
  if (const OutputSection *s = sectionOf(SectionKind::Variables)) {
    dataFirst = s->lines.first + 1;
  } else if (const OutputSection *strings = sectionOf(SectionKind::Strings)) {
    dataFirst = strings->lines.first + 1;
  }
  if (const OutputSection *s = sectionOf(SectionKind::Deferred)) dataEnd = s->lines.first + 1;
  // After the strings' heading and an empty line, each string is three
  // lines: its label, its text and the zero byte.
  if (const OutputSection *s = sectionOf(SectionKind::Strings)) {
    for (size_t k = 0; k < prog.symbols.stringLabels.size(); ++k) {
      lineOfLabel.emplace(prog.symbols.stringLabels[k], s->lines.first + 2 + 3 * k + 1);
    }
  }
  auto isData = [&](int asmLine) {
    auto l = static_cast<size_t>(asmLine);
    return l > dataFirst && l < dataEnd;
  };
  std::vector<ReportRange> code, data;
  std::map<int, std::vector<const ReportRange *>> byLine;
  for (const ReportRange &r : ranges) {
    (isData(r.asmLine) ? data : code).push_back(r);
    byLine[r.asmLine].push_back(&r);
  }
  for (SourceMapEntry &e : BuildSourceMap(code, prog)) info.lines.push_back({std::move(e), true});
  for (SourceMapEntry &e : BuildSourceMap(data, prog)) info.lines.push_back({std::move(e), false});
  std::sort(info.lines.begin(), info.lines.end(),
            [](const debug::DebugLine &a, const debug::DebugLine &b) { return a.range.first < b.range.first; });

  // FUNC code ranges: the bytes of the output lines of its code.
  std::map<std::string, std::pair<unsigned, unsigned>> spans;  // name: lowest, highest address
  for (const FunctionCode &f : prog.functions) {
    if (f.removed) continue;
    auto &span = spans.emplace(f.name, std::make_pair(0x10000u, 0u)).first->second;
    auto end = byLine.lower_bound(static_cast<int>(f.end) + 1);
    for (auto it = byLine.lower_bound(static_cast<int>(f.first) + 1); it != end; ++it) {
      for (const ReportRange *r : it->second) {
        span.first = std::min<unsigned>(span.first, r->first);
        span.second = std::max<unsigned>(span.second, r->last);
      }
    }
  }
  for (const ProgramFunction &f : prog.symbols.functions) {
    auto label = labels.find(f.name);
    auto span = spans.find(f.name);
    if (label == labels.end() || span == spans.end()) continue;  // removed as never called
    debug::DebugFunction fn;
    fn.name = f.name;
    fn.entry = label->second;
    fn.first = span->second.first > 0xffff ? fn.entry : static_cast<uint16_t>(span->second.first);
    fn.last = span->second.first > 0xffff ? fn.entry : static_cast<uint16_t>(span->second.second);
    fn.file = f.file;
    fn.line = f.line;
    std::set<int> lines;
    for (const debug::DebugLine &l : info.lines) {
      if (l.code && l.range.file == fn.file && l.range.first >= fn.first && l.range.first <= fn.last) {
        lines.insert(l.range.line);
      }
    }
    fn.lines.assign(lines.begin(), lines.end());
    info.functions.push_back(std::move(fn));
  }

  for (const ProgramSymbol &s : prog.symbols.symbols) {
    debug::DebugSymbol d;
    d.name = s.name;
    d.fullName = s.fullName;
    d.type = s.isWord ? "WORD" : "BYTE";
    d.kind = s.isConst ? "constant" : s.isAbsolute ? "absolute" : "variable";
    d.scope = s.function.empty() ? "global" : s.isParam ? "parameter" : "local";
    d.function = s.function;
    d.direction = s.direction;
    d.file = s.file;
    d.line = s.line;
    if (s.isConst) {
      d.value = s.value;
    } else if (s.isAbsolute) {
      d.hasAddress = true;
      d.address = s.address;
      d.size = s.isWord ? 2 : 1;
    } else {
      auto it = labels.find(s.fullName);
      if (it == labels.end()) continue;  // left out with its removed FUNC
      d.hasAddress = true;
      d.address = it->second;
      d.size = s.isWord ? 2 : 1;
    }
    info.symbols.push_back(std::move(d));
  }
  for (const std::string &label : prog.symbols.stringLabels) {
    auto addr = labels.find(label);
    auto line = lineOfLabel.find(label);
    if (addr == labels.end() || line == lineOfLabel.end() || line->second == 0) continue;
    debug::DebugSymbol d;
    d.name = d.fullName = label;
    d.kind = "string";
    d.type = "string";
    d.scope = "global";
    d.hasAddress = true;
    d.address = addr->second;
    // The text and its zero byte follow the label line.
    unsigned size = 0;
    for (int k = 1; k <= 2; ++k) {
      auto it = byLine.find(static_cast<int>(line->second) + k);
      if (it == byLine.end()) continue;
      for (const ReportRange *r : it->second) size += static_cast<unsigned>(r->last - r->first + 1);
    }
    d.size = static_cast<uint16_t>(size);
    for (const debug::DebugLine &l : info.lines) {
      if (!l.code && l.range.first <= d.address && d.address <= l.range.last) {
        d.file = l.range.file;
        d.line = l.range.line;
        break;
      }
    }
    info.symbols.push_back(std::move(d));
  }
  return info;
}

}  // namespace tvx
