#include "driver/acme_report.h"

#include <algorithm>
#include <optional>

#include "util/strings.h"

namespace tvx {
namespace {

constexpr std::string_view kSourceHeading = "; ******** Source: ";
constexpr size_t kBytesColumn = 13;
constexpr size_t kTextColumn = 32;

std::optional<unsigned> HexValue(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned v = 0;
  if (s.size() > 7) return std::nullopt;  // more than fits
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    v = v * 16 + d;
  }
  return v;
}

// Whether the line's text sets the program counter ("* = $c000",
// "!pseudopc", "!realpc").
bool SetsProgramCounter(std::string_view text) {
  text = TrimSpace(text);
  if (StartsWith(text, "!pseudopc") || StartsWith(text, "!realpc")) return true;
  if (text.empty() || text[0] != '*') return false;
  text = TrimSpace(text.substr(1));
  return !text.empty() && text[0] == '=';
}

struct Listed {
  int asmLine;
  unsigned addr;
  unsigned shown;       // bytes shown
  bool truncated;       // more bytes than shown
  bool pcSetAfter = false;
};

}  // namespace

std::vector<ReportRange> ParseAcmeReport(std::string_view report, uint16_t progEnd) {
  std::vector<Listed> listed;
  std::string top;
  bool inTop = false;
  int lastTopLine = 0;
  while (!report.empty()) {
    size_t nl = report.find('\n');
    std::string_view line = report.substr(0, nl);
    report.remove_prefix(nl == std::string_view::npos ? report.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (StartsWith(line, kSourceHeading)) {
      std::string name(line.substr(kSourceHeading.size()));
      if (top.empty()) top = name;
      inTop = name == top;
      continue;
    }
    if (line.size() < 6) continue;
    std::string_view number = TrimSpace(line.substr(0, 6));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) continue;
    int lineNo = std::stoi(std::string(number));
    if (inTop) lastTopLine = lineNo;
    std::string_view text = line.size() > kTextColumn ? line.substr(kTextColumn) : std::string_view();
    if (SetsProgramCounter(text) && !listed.empty()) listed.back().pcSetAfter = true;

    if (line.size() < kBytesColumn || line.substr(6, 2) != "  " || line[12] != ' ') continue;
    auto addr = HexValue(line.substr(8, 4));
    if (!addr) continue;
    std::string_view bytes = line.substr(kBytesColumn, std::min(kTextColumn, line.size()) - kBytesColumn);
    bytes = TrimSpace(bytes);
    bool truncated = EndsWith(bytes, "...");
    if (truncated) bytes.remove_suffix(3);
    if (bytes.empty() || bytes.size() % 2 != 0 || bytes.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) continue;
    // The bytes of an included file belong to the line that includes it,
    // which the listing of the top-level file skips.
    int asmLine = inTop ? lineNo : lastTopLine + 1;
    listed.push_back({asmLine, *addr, static_cast<unsigned>(bytes.size() / 2), truncated});
  }

  std::vector<ReportRange> ranges;
  ranges.reserve(listed.size());
  for (size_t k = 0; k < listed.size(); ++k) {
    const Listed& l = listed[k];
    unsigned len = l.shown;
    if (l.truncated && !l.pcSetAfter) {
      if (k + 1 < listed.size()) {
        if (listed[k + 1].addr > l.addr + len) len = listed[k + 1].addr - l.addr;
      } else if (progEnd >= l.addr + len) {
        len = progEnd - l.addr + 1;
      }
    }
    unsigned last = std::min(0xffffu, l.addr + len - 1);
    ranges.push_back({l.asmLine, static_cast<uint16_t>(l.addr), static_cast<uint16_t>(last)});
  }
  return ranges;
}

std::vector<SourceMapEntry> BuildSourceMap(const std::vector<ReportRange>& ranges, const CompiledProgram& prog) {
  std::vector<SourceMapEntry> entries;
  int32_t lastOrigin = -1;
  for (const ReportRange& r : ranges) {
    if (r.asmLine < 1 || static_cast<size_t>(r.asmLine) > prog.origins.size()) continue;
    int32_t origin = prog.origins[static_cast<size_t>(r.asmLine) - 1];
    if (origin < 0 || static_cast<size_t>(origin) >= prog.pre.lines.size()) continue;
    if (!entries.empty() && origin == lastOrigin && entries.back().last + 1u == r.first) {
      entries.back().last = r.last;
      continue;
    }
    const Line& src = prog.pre.lines[static_cast<size_t>(origin)];
    entries.push_back({r.first, r.last, std::string(src.filename), src.lineNo, src.text});
    lastOrigin = origin;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const SourceMapEntry& a, const SourceMapEntry& b) { return a.first < b.first; });
  return entries;
}

}  // namespace tvx
