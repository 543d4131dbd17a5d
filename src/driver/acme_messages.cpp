#include "driver/acme_messages.h"

#include "driver/acme_hints.h"

#include <set>
#include <tuple>

#include "util/format.h"
#include "util/strings.h"

namespace tvx {
namespace {

// The source line index of an assembler line of asmFile, or -1.
int32_t OriginOf(const AcmeMessage& m, const std::string& asmFile, const CompiledProgram& prog) {
  if (m.file != asmFile || m.line < 1 || static_cast<size_t>(m.line) > prog.origins.size()) return -1;
  return prog.origins[static_cast<size_t>(m.line) - 1];
}

int32_t OwnerOf(int32_t origin, const CompiledProgram& prog) {
  if (origin < 0 || static_cast<size_t>(origin) >= prog.longJumpOwner.size()) return -1;
  return prog.longJumpOwner[static_cast<size_t>(origin)];
}

// The statement keyword of a source line ("IF", "SWITCH", ...).
std::string KeywordOf(const Line& line) {
  auto words = Fields(line.text);
  return words.empty() ? std::string() : ToUpper(words[0]);
}

}  // namespace

std::vector<AcmeMessage> ParseAcmeMessages(std::string_view output) {
  std::vector<AcmeMessage> messages;
  while (!output.empty()) {
    size_t nl = output.find('\n');
    std::string_view line = output.substr(0, nl);
    output.remove_prefix(nl == std::string_view::npos ? output.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    AcmeMessage m;
    std::string_view rest;
    for (auto [prefix, isError] : {std::pair<std::string_view, bool>{"Error - File ", true},
                                   {"Serious error - File ", true},
                                   {"Warning - File ", false}}) {
      if (StartsWith(line, prefix)) {
        m.isError = isError;
        rest = line.substr(prefix.size());
        break;
      }
    }
    if (rest.empty()) continue;
    // FILE, line N (ZONE): MESSAGE -- the file name may hold ", line ".
    size_t zone = rest.find(" (");
    size_t at = std::string_view::npos;
    for (size_t p = rest.find(", line "); p != std::string_view::npos && p < zone; p = rest.find(", line ", p + 1)) {
      at = p;
    }
    if (at == std::string_view::npos) continue;
    size_t numStart = at + 7;
    size_t numEnd = numStart;
    while (numEnd < rest.size() && rest[numEnd] >= '0' && rest[numEnd] <= '9') ++numEnd;
    if (numEnd == numStart || rest.substr(numEnd, 2) != " (") continue;
    size_t close = rest.find("): ", numEnd);
    if (close == std::string_view::npos) continue;
    m.file = std::string(rest.substr(0, at));
    m.line = std::stoi(std::string(rest.substr(numStart, numEnd - numStart)));
    m.text = std::string(rest.substr(close + 3));
    messages.push_back(std::move(m));
  }
  return messages;
}

bool IsBranchOutOfRange(const AcmeMessage& m) { return StartsWith(m.text, "Target out of range"); }

void ReportAcmeMessages(const std::vector<AcmeMessage>& messages, const std::string& asmFile,
                        const CompiledProgram& prog, Out& err) {
  std::set<std::tuple<bool, int, std::string>> shown;
  AcmeNameHints nameHints(prog);
  for (const AcmeMessage& m : messages) {
    int32_t origin = OriginOf(m, asmFile, prog);
    if (origin < 0 || static_cast<size_t>(origin) >= prog.pre.lines.size()) continue;
    if (!shown.insert({m.isError, m.line, m.text}).second) continue;
    const Line& src = prog.pre.lines[static_cast<size_t>(origin)];
    err << Sprintf("%s:%d: %s: %s\n", src.filename, src.lineNo, m.isError ? "error" : "warning", m.text);
    err << Sprintf("%*d | %s\n", 5, src.lineNo, src.text);
    if (std::string hint = nameHints.For(m); !hint.empty()) err << "hint: " << hint << "\n";
    if (!IsBranchOutOfRange(m)) continue;
    int32_t owner = OwnerOf(origin, prog);
    if (owner == origin) {
      err << "hint: #PRAGMA _P_USE_LONG_JUMP 1 before this statement builds its branches as long jumps "
             "(or build with -auto-long-jump)\n";
    } else if (owner >= 0 && static_cast<size_t>(owner) < prog.pre.lines.size()) {
      const Line& sw = prog.pre.lines[static_cast<size_t>(owner)];
      err << Sprintf("hint: #PRAGMA _P_USE_LONG_JUMP 1 before the %s at %s:%d builds its branches as long jumps "
                     "(or build with -auto-long-jump)\n",
                     KeywordOf(sw), sw.filename, sw.lineNo);
    } else if (src.kind == KindAsm) {
      err << "hint: a branch reaches 128 bytes back and 127 forward; branch over a jmp to go further\n";
    }
  }
}

std::vector<int32_t> LongJumpRepairs(const std::vector<AcmeMessage>& messages, const std::string& asmFile,
                                     const CompiledProgram& prog) {
  std::vector<int32_t> repairs;
  bool anyError = false;
  for (const AcmeMessage& m : messages) {
    if (!m.isError) continue;
    anyError = true;
    if (!IsBranchOutOfRange(m)) return {};
    int32_t owner = OwnerOf(OriginOf(m, asmFile, prog), prog);
    if (owner < 0 || prog.forcedLongJump.count(owner)) return {};
    bool known = false;
    for (int32_t r : repairs) known = known || r == owner;
    if (!known) repairs.push_back(owner);
  }
  if (!anyError) return {};
  return repairs;
}

std::vector<int32_t> GuessedBranchRepairs(const std::vector<AcmeMessage>& messages, const std::string& asmFile,
                                          const CompiledProgram& prog) {
  std::set<int32_t> repairs;
  for (const AcmeMessage& m : messages) {
    if (!m.isError || !IsBranchOutOfRange(m)) continue;
    const int32_t origin = OriginOf(m, asmFile, prog);
    if (prog.guessedBranches.count(origin) != 0 && prog.countedBranches.count(origin) == 0) repairs.insert(origin);
  }
  return {repairs.begin(), repairs.end()};
}

}  // namespace tvx
