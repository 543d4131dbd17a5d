#include "util/opcodes6502.h"

#include <cctype>
#include <cstdlib>

namespace tvx {
namespace {

constexpr OpcodeInfo kOpcodes[] = {
    {"adc", AddrMode::Immediate, 0x69, 2, false},
    {"adc", AddrMode::ZeroPage, 0x65, 3, false},
    {"adc", AddrMode::ZeroPageX, 0x75, 4, false},
    {"adc", AddrMode::Absolute, 0x6D, 4, false},
    {"adc", AddrMode::AbsoluteX, 0x7D, 4, true},
    {"adc", AddrMode::AbsoluteY, 0x79, 4, true},
    {"adc", AddrMode::IndirectX, 0x61, 6, false},
    {"adc", AddrMode::IndirectY, 0x71, 5, true},
    {"and", AddrMode::Immediate, 0x29, 2, false},
    {"and", AddrMode::ZeroPage, 0x25, 3, false},
    {"and", AddrMode::ZeroPageX, 0x35, 4, false},
    {"and", AddrMode::Absolute, 0x2D, 4, false},
    {"and", AddrMode::AbsoluteX, 0x3D, 4, true},
    {"and", AddrMode::AbsoluteY, 0x39, 4, true},
    {"and", AddrMode::IndirectX, 0x21, 6, false},
    {"and", AddrMode::IndirectY, 0x31, 5, true},
    {"asl", AddrMode::Accumulator, 0x0A, 2, false},
    {"asl", AddrMode::ZeroPage, 0x06, 5, false},
    {"asl", AddrMode::ZeroPageX, 0x16, 6, false},
    {"asl", AddrMode::Absolute, 0x0E, 6, false},
    {"asl", AddrMode::AbsoluteX, 0x1E, 7, false},
    {"bcc", AddrMode::Relative, 0x90, 2, true},
    {"bcs", AddrMode::Relative, 0xB0, 2, true},
    {"beq", AddrMode::Relative, 0xF0, 2, true},
    {"bmi", AddrMode::Relative, 0x30, 2, true},
    {"bne", AddrMode::Relative, 0xD0, 2, true},
    {"bpl", AddrMode::Relative, 0x10, 2, true},
    {"bvc", AddrMode::Relative, 0x50, 2, true},
    {"bvs", AddrMode::Relative, 0x70, 2, true},
    {"bit", AddrMode::ZeroPage, 0x24, 3, false},
    {"bit", AddrMode::Absolute, 0x2C, 4, false},
    {"brk", AddrMode::Implied, 0x00, 7, false},
    {"clc", AddrMode::Implied, 0x18, 2, false},
    {"cld", AddrMode::Implied, 0xD8, 2, false},
    {"cli", AddrMode::Implied, 0x58, 2, false},
    {"clv", AddrMode::Implied, 0xB8, 2, false},
    {"cmp", AddrMode::Immediate, 0xC9, 2, false},
    {"cmp", AddrMode::ZeroPage, 0xC5, 3, false},
    {"cmp", AddrMode::ZeroPageX, 0xD5, 4, false},
    {"cmp", AddrMode::Absolute, 0xCD, 4, false},
    {"cmp", AddrMode::AbsoluteX, 0xDD, 4, true},
    {"cmp", AddrMode::AbsoluteY, 0xD9, 4, true},
    {"cmp", AddrMode::IndirectX, 0xC1, 6, false},
    {"cmp", AddrMode::IndirectY, 0xD1, 5, true},
    {"cpx", AddrMode::Immediate, 0xE0, 2, false},
    {"cpx", AddrMode::ZeroPage, 0xE4, 3, false},
    {"cpx", AddrMode::Absolute, 0xEC, 4, false},
    {"cpy", AddrMode::Immediate, 0xC0, 2, false},
    {"cpy", AddrMode::ZeroPage, 0xC4, 3, false},
    {"cpy", AddrMode::Absolute, 0xCC, 4, false},
    {"dec", AddrMode::ZeroPage, 0xC6, 5, false},
    {"dec", AddrMode::ZeroPageX, 0xD6, 6, false},
    {"dec", AddrMode::Absolute, 0xCE, 6, false},
    {"dec", AddrMode::AbsoluteX, 0xDE, 7, false},
    {"dex", AddrMode::Implied, 0xCA, 2, false},
    {"dey", AddrMode::Implied, 0x88, 2, false},
    {"eor", AddrMode::Immediate, 0x49, 2, false},
    {"eor", AddrMode::ZeroPage, 0x45, 3, false},
    {"eor", AddrMode::ZeroPageX, 0x55, 4, false},
    {"eor", AddrMode::Absolute, 0x4D, 4, false},
    {"eor", AddrMode::AbsoluteX, 0x5D, 4, true},
    {"eor", AddrMode::AbsoluteY, 0x59, 4, true},
    {"eor", AddrMode::IndirectX, 0x41, 6, false},
    {"eor", AddrMode::IndirectY, 0x51, 5, true},
    {"inc", AddrMode::ZeroPage, 0xE6, 5, false},
    {"inc", AddrMode::ZeroPageX, 0xF6, 6, false},
    {"inc", AddrMode::Absolute, 0xEE, 6, false},
    {"inc", AddrMode::AbsoluteX, 0xFE, 7, false},
    {"inx", AddrMode::Implied, 0xE8, 2, false},
    {"iny", AddrMode::Implied, 0xC8, 2, false},
    {"jmp", AddrMode::Absolute, 0x4C, 3, false},
    {"jmp", AddrMode::Indirect, 0x6C, 5, false},
    {"jsr", AddrMode::Absolute, 0x20, 6, false},
    {"lda", AddrMode::Immediate, 0xA9, 2, false},
    {"lda", AddrMode::ZeroPage, 0xA5, 3, false},
    {"lda", AddrMode::ZeroPageX, 0xB5, 4, false},
    {"lda", AddrMode::Absolute, 0xAD, 4, false},
    {"lda", AddrMode::AbsoluteX, 0xBD, 4, true},
    {"lda", AddrMode::AbsoluteY, 0xB9, 4, true},
    {"lda", AddrMode::IndirectX, 0xA1, 6, false},
    {"lda", AddrMode::IndirectY, 0xB1, 5, true},
    {"ldx", AddrMode::Immediate, 0xA2, 2, false},
    {"ldx", AddrMode::ZeroPage, 0xA6, 3, false},
    {"ldx", AddrMode::ZeroPageY, 0xB6, 4, false},
    {"ldx", AddrMode::Absolute, 0xAE, 4, false},
    {"ldx", AddrMode::AbsoluteY, 0xBE, 4, true},
    {"ldy", AddrMode::Immediate, 0xA0, 2, false},
    {"ldy", AddrMode::ZeroPage, 0xA4, 3, false},
    {"ldy", AddrMode::ZeroPageX, 0xB4, 4, false},
    {"ldy", AddrMode::Absolute, 0xAC, 4, false},
    {"ldy", AddrMode::AbsoluteX, 0xBC, 4, true},
    {"lsr", AddrMode::Accumulator, 0x4A, 2, false},
    {"lsr", AddrMode::ZeroPage, 0x46, 5, false},
    {"lsr", AddrMode::ZeroPageX, 0x56, 6, false},
    {"lsr", AddrMode::Absolute, 0x4E, 6, false},
    {"lsr", AddrMode::AbsoluteX, 0x5E, 7, false},
    {"nop", AddrMode::Implied, 0xEA, 2, false},
    {"ora", AddrMode::Immediate, 0x09, 2, false},
    {"ora", AddrMode::ZeroPage, 0x05, 3, false},
    {"ora", AddrMode::ZeroPageX, 0x15, 4, false},
    {"ora", AddrMode::Absolute, 0x0D, 4, false},
    {"ora", AddrMode::AbsoluteX, 0x1D, 4, true},
    {"ora", AddrMode::AbsoluteY, 0x19, 4, true},
    {"ora", AddrMode::IndirectX, 0x01, 6, false},
    {"ora", AddrMode::IndirectY, 0x11, 5, true},
    {"pha", AddrMode::Implied, 0x48, 3, false},
    {"php", AddrMode::Implied, 0x08, 3, false},
    {"pla", AddrMode::Implied, 0x68, 4, false},
    {"plp", AddrMode::Implied, 0x28, 4, false},
    {"rol", AddrMode::Accumulator, 0x2A, 2, false},
    {"rol", AddrMode::ZeroPage, 0x26, 5, false},
    {"rol", AddrMode::ZeroPageX, 0x36, 6, false},
    {"rol", AddrMode::Absolute, 0x2E, 6, false},
    {"rol", AddrMode::AbsoluteX, 0x3E, 7, false},
    {"ror", AddrMode::Accumulator, 0x6A, 2, false},
    {"ror", AddrMode::ZeroPage, 0x66, 5, false},
    {"ror", AddrMode::ZeroPageX, 0x76, 6, false},
    {"ror", AddrMode::Absolute, 0x6E, 6, false},
    {"ror", AddrMode::AbsoluteX, 0x7E, 7, false},
    {"rti", AddrMode::Implied, 0x40, 6, false},
    {"rts", AddrMode::Implied, 0x60, 6, false},
    {"sbc", AddrMode::Immediate, 0xE9, 2, false},
    {"sbc", AddrMode::ZeroPage, 0xE5, 3, false},
    {"sbc", AddrMode::ZeroPageX, 0xF5, 4, false},
    {"sbc", AddrMode::Absolute, 0xED, 4, false},
    {"sbc", AddrMode::AbsoluteX, 0xFD, 4, true},
    {"sbc", AddrMode::AbsoluteY, 0xF9, 4, true},
    {"sbc", AddrMode::IndirectX, 0xE1, 6, false},
    {"sbc", AddrMode::IndirectY, 0xF1, 5, true},
    {"sec", AddrMode::Implied, 0x38, 2, false},
    {"sed", AddrMode::Implied, 0xF8, 2, false},
    {"sei", AddrMode::Implied, 0x78, 2, false},
    {"sta", AddrMode::ZeroPage, 0x85, 3, false},
    {"sta", AddrMode::ZeroPageX, 0x95, 4, false},
    {"sta", AddrMode::Absolute, 0x8D, 4, false},
    {"sta", AddrMode::AbsoluteX, 0x9D, 5, false},
    {"sta", AddrMode::AbsoluteY, 0x99, 5, false},
    {"sta", AddrMode::IndirectX, 0x81, 6, false},
    {"sta", AddrMode::IndirectY, 0x91, 6, false},
    {"stx", AddrMode::ZeroPage, 0x86, 3, false},
    {"stx", AddrMode::ZeroPageY, 0x96, 4, false},
    {"stx", AddrMode::Absolute, 0x8E, 4, false},
    {"sty", AddrMode::ZeroPage, 0x84, 3, false},
    {"sty", AddrMode::ZeroPageX, 0x94, 4, false},
    {"sty", AddrMode::Absolute, 0x8C, 4, false},
    {"tax", AddrMode::Implied, 0xAA, 2, false},
    {"tay", AddrMode::Implied, 0xA8, 2, false},
    {"tsx", AddrMode::Implied, 0xBA, 2, false},
    {"txa", AddrMode::Implied, 0x8A, 2, false},
    {"txs", AddrMode::Implied, 0x9A, 2, false},
    {"tya", AddrMode::Implied, 0x98, 2, false},
};

bool EqualLower(std::string_view word, const char* lower) {
  size_t i = 0;
  for (; i < word.size() && lower[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != lower[i]) return false;
  }
  return i == word.size() && lower[i] == '\0';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A number in ACME's notation: $hex, %binary or decimal.
std::optional<long> Number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int base = 10;
  if (s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s[0] == '%') {
    base = 2;
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 16) return std::nullopt;
  std::string text(s);
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, base);
  if (*end != '\0') return std::nullopt;
  return v;
}

// The value of a simple operand ("x", "$fb", "x+1"), when it is known.
std::optional<long> OperandValue(std::string_view s, const std::function<std::optional<long>(std::string_view)>& valueOf) {
  s = Trim(s);
  long offset = 0;
  if (size_t plus = s.find_last_of("+-"); plus != std::string_view::npos && plus > 0) {
    std::optional<long> off = Number(Trim(s.substr(plus + 1)));
    if (!off) return std::nullopt;
    offset = s[plus] == '+' ? *off : -*off;
    s = Trim(s.substr(0, plus));
  }
  if (std::optional<long> n = Number(s)) return *n + offset;
  if (s.size() > 1 && (s[0] == '<' || s[0] == '>')) {
    std::optional<long> v = OperandValue(s.substr(1), valueOf);
    if (!v) return std::nullopt;
    return (s[0] == '<' ? *v & 0xff : (*v >> 8) & 0xff) + offset;
  }
  if (!valueOf) return std::nullopt;
  std::optional<long> v = valueOf(s);
  if (!v) return std::nullopt;
  return *v + offset;
}

// The number of comma-separated values of a data line, outside strings.
int CountValues(std::string_view s) {
  int n = s.empty() ? 0 : 1;
  bool inString = false;
  for (char c : s) {
    if (c == '"') inString = !inString;
    if (c == ',' && !inString) ++n;
  }
  return n;
}

// The bytes of a !text / !pet / !raw / !scr line: string characters and values.
int TextBytes(std::string_view s) {
  int n = 0;
  bool inString = false, inValue = false;
  for (char c : s) {
    if (c == '"') {
      inString = !inString;
      inValue = false;
      continue;
    }
    if (inString) {
      ++n;
    } else if (c == ',') {
      inValue = false;
    } else if (!std::isspace(static_cast<unsigned char>(c)) && !inValue) {
      inValue = true;
      ++n;
    }
  }
  return n;
}

}  // namespace

std::span<const OpcodeInfo> AllOpcodes() { return kOpcodes; }

int InstructionLength(AddrMode mode) {
  switch (mode) {
    case AddrMode::Implied:
    case AddrMode::Accumulator:
      return 1;
    case AddrMode::Absolute:
    case AddrMode::AbsoluteX:
    case AddrMode::AbsoluteY:
    case AddrMode::Indirect:
      return 3;
    default:
      return 2;
  }
}

const OpcodeInfo* FindOpcode(std::string_view mnemonic, AddrMode mode) {
  for (const OpcodeInfo& o : kOpcodes) {
    if (o.mode == mode && EqualLower(mnemonic, o.mnemonic)) return &o;
  }
  return nullptr;
}

bool IsMnemonic(std::string_view word) {
  if (word.size() != 3) return false;
  for (const OpcodeInfo& o : kOpcodes) {
    if (EqualLower(word, o.mnemonic)) return true;
  }
  return false;
}

LineCost AssemblerLineCost(std::string_view line, const std::function<std::optional<long>(std::string_view)>& valueOf) {
  LineCost cost;
  // The comment goes; a ";" inside a string stays.
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') inString = !inString;
    if (line[i] == ';' && !inString) {
      line = line.substr(0, i);
      break;
    }
  }
  line = Trim(line);
  if (line.empty()) return cost;
  size_t sp = 0;
  while (sp < line.size() && !std::isspace(static_cast<unsigned char>(line[sp]))) ++sp;
  std::string_view word = line.substr(0, sp);
  std::string_view rest = Trim(line.substr(sp));
  if (word[0] == '!') {
    std::string d;
    for (char c : word.substr(1)) d += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (d == "byte" || d == "by" || d == "8" || d == "08") cost.bytes = CountValues(rest);
    if (d == "word" || d == "wo" || d == "16") cost.bytes = 2 * CountValues(rest);
    if (d == "text" || d == "tx" || d == "pet" || d == "raw" || d == "scr") cost.bytes = TextBytes(rest);
    if (d == "fill" || d == "fi") {
      std::optional<long> n = OperandValue(rest.substr(0, rest.find(',')), valueOf);
      cost.bytes = n && *n > 0 && *n < 65536 ? static_cast<int>(*n) : 0;
    }
    return cost;
  }
  if (!IsMnemonic(word)) {
    // "label instruction": the label costs nothing.
    if (rest.empty() || rest.find('=') != std::string_view::npos) return cost;
    return AssemblerLineCost(rest, valueOf);
  }
  AddrMode mode;
  std::string_view op = rest;
  auto endsWith = [&](std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
    }
    return true;
  };
  std::string_view compact = op;
  if (op.empty() || ((op == "a" || op == "A") && FindOpcode(word, AddrMode::Accumulator))) {
    mode = FindOpcode(word, AddrMode::Accumulator) ? AddrMode::Accumulator : AddrMode::Implied;
  } else if (FindOpcode(word, AddrMode::Relative)) {
    mode = AddrMode::Relative;
  } else if (op[0] == '#') {
    mode = AddrMode::Immediate;
  } else if (op[0] == '(' && endsWith(compact, "),y")) {
    mode = AddrMode::IndirectY;
  } else if (op[0] == '(' && endsWith(compact, ",x)")) {
    mode = AddrMode::IndirectX;
  } else if (op[0] == '(' && op.back() == ')' && FindOpcode(word, AddrMode::Indirect)) {
    mode = AddrMode::Indirect;
  } else {
    AddrMode zp = AddrMode::ZeroPage, abs = AddrMode::Absolute;
    std::string_view base = op;
    if (endsWith(op, ",x")) {
      zp = AddrMode::ZeroPageX;
      abs = AddrMode::AbsoluteX;
      base = op.substr(0, op.size() - 2);
    } else if (endsWith(op, ",y")) {
      zp = AddrMode::ZeroPageY;
      abs = AddrMode::AbsoluteY;
      base = op.substr(0, op.size() - 2);
    }
    std::optional<long> v = OperandValue(base, valueOf);
    mode = v && *v >= 0 && *v < 256 && FindOpcode(word, zp) ? zp : abs;
  }
  const OpcodeInfo* info = FindOpcode(word, mode);
  if (info == nullptr) return cost;
  cost.instruction = true;
  cost.bytes = InstructionLength(mode);
  cost.cycles = info->cycles;
  cost.extraCycle = info->extraCycle;
  return cost;
}

}  // namespace tvx
