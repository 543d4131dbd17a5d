#include "optimizer/instruction.h"

#include <array>
#include <cctype>

namespace tvx::opt {
namespace {

constexpr std::array<std::string_view, 56> kMnemonics = {
    "adc", "and", "asl", "bcc", "bcs", "beq", "bit", "bmi", "bne", "bpl", "brk", "bvc", "bvs", "clc",
    "cld", "cli", "clv", "cmp", "cpx", "cpy", "dec", "dex", "dey", "eor", "inc", "inx", "iny", "jmp",
    "jsr", "lda", "ldx", "ldy", "lsr", "nop", "ora", "pha", "php", "pla", "plp", "rol", "ror", "rti",
    "rts", "sbc", "sec", "sed", "sei", "sta", "stx", "sty", "tax", "tay", "tsx", "txa", "txs", "tya"};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The line without a comment (a ';' outside quotes).
std::string_view Code(std::string_view line) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      return line.substr(0, i);
    }
  }
  return line;
}

bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Parsed ParseLine(std::string_view line) {
  Parsed p;
  std::string_view c = Code(line);
  if (Trim(c).empty()) return p;
  if (c.front() != ' ' && c.front() != '\t') {
    std::string_view t = Trim(c);
    bool anonymous = t.find_first_not_of('+') == std::string_view::npos || t.find_first_not_of('-') == std::string_view::npos;
    bool name = true;
    for (char ch : t) name = name && IdentChar(ch);
    if (anonymous || (name && !std::isdigit(static_cast<unsigned char>(t.front())))) {
      p.kind = LineKind::Label;
      p.label = std::string(t);
    } else {
      p.kind = LineKind::Other;
    }
    return p;
  }
  std::string_view t = Trim(c);
  size_t sp = t.find_first_of(" \t");
  std::string m = Lower(t.substr(0, sp));
  bool known = false;
  for (auto k : kMnemonics) known = known || k == m;
  if (!known) {
    p.kind = LineKind::Other;
    return p;
  }
  p.kind = LineKind::Instruction;
  p.mnemonic = m;
  std::string_view op = sp == std::string_view::npos ? std::string_view() : Trim(t.substr(sp));
  const bool shift = m == "asl" || m == "lsr" || m == "rol" || m == "ror";
  if (op.empty() || (shift && (op == "a" || op == "A"))) {
    // "asl a" may also name a variable a: such a shift keeps its operand.
    p.mode = Mode::Implied;
    p.operand = std::string(op);
  } else if (op.front() == '#') {
    p.mode = Mode::Immediate;
    p.operand = std::string(Trim(op.substr(1)));
  } else if (op.front() == '(') {
    p.mode = Mode::Indirect;
    p.operand = std::string(op);
  } else {
    std::string lo = Lower(op);
    size_t comma = lo.rfind(',');
    if (comma != std::string::npos) {
      p.mode = Mode::Indexed;
      p.operand = std::string(op);
    } else {
      p.mode = Mode::Memory;
      p.operand = std::string(op);
    }
  }
  return p;
}

std::optional<int> ImmediateValue(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int base = 10;
  if (s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.front() == '%') {
    base = 2;
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 8) return std::nullopt;
  int v = 0;
  for (char ch : s) {
    int d;
    if (ch >= '0' && ch <= '9') {
      d = ch - '0';
    } else if (ch >= 'a' && ch <= 'f') {
      d = ch - 'a' + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      d = ch - 'A' + 10;
    } else {
      return std::nullopt;
    }
    if (d >= base) return std::nullopt;
    v = v * base + d;
  }
  if (v > 255) return std::nullopt;
  return v;
}

bool IsBranch(const std::string& m) {
  return m == "bcc" || m == "bcs" || m == "beq" || m == "bne" || m == "bmi" || m == "bpl" || m == "bvc" || m == "bvs";
}

std::string InvertedBranch(const std::string& m) {
  if (m == "bcc") return "bcs";
  if (m == "bcs") return "bcc";
  if (m == "beq") return "bne";
  if (m == "bne") return "beq";
  if (m == "bmi") return "bpl";
  if (m == "bpl") return "bmi";
  if (m == "bvc") return "bvs";
  return "bvc";
}

std::optional<int> MaxSize(const Parsed& p) {
  switch (p.kind) {
    case LineKind::Blank:
    case LineKind::Label:
      return 0;
    case LineKind::Other:
      return std::nullopt;
    case LineKind::Instruction:
      break;
  }
  if (IsBranch(p.mnemonic)) return 2;
  if (p.mnemonic == "jmp" || p.mnemonic == "jsr") return 3;
  switch (p.mode) {
    case Mode::Implied: return 1;
    case Mode::Immediate: return 2;
    case Mode::Indirect: return 2;
    case Mode::Memory:
    case Mode::Indexed: return 3;
  }
  return std::nullopt;
}

}  // namespace tvx::opt
