#include "debug/disassemble.h"

#include <fmt/format.h>

#include <array>

namespace tvx::debug {
namespace {

enum Mode : uint8_t { Imp, Acc, Imm, Zp, Zpx, Zpy, Abs, Abx, Aby, Ind, Izx, Izy, Rel, None };

struct Op {
  const char* name = nullptr;
  Mode mode = None;
};

constexpr unsigned kLength[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 1};

std::array<Op, 256> MakeTable() {
  std::array<Op, 256> t{};
  struct Entry {
    uint8_t code;
    const char* name;
    Mode mode;
  };
  static const Entry kEntries[] = {
      {0x69, "adc", Imm}, {0x65, "adc", Zp},  {0x75, "adc", Zpx}, {0x6d, "adc", Abs}, {0x7d, "adc", Abx},
      {0x79, "adc", Aby}, {0x61, "adc", Izx}, {0x71, "adc", Izy}, {0x29, "and", Imm}, {0x25, "and", Zp},
      {0x35, "and", Zpx}, {0x2d, "and", Abs}, {0x3d, "and", Abx}, {0x39, "and", Aby}, {0x21, "and", Izx},
      {0x31, "and", Izy}, {0x0a, "asl", Acc}, {0x06, "asl", Zp},  {0x16, "asl", Zpx}, {0x0e, "asl", Abs},
      {0x1e, "asl", Abx}, {0x90, "bcc", Rel}, {0xb0, "bcs", Rel}, {0xf0, "beq", Rel}, {0x24, "bit", Zp},
      {0x2c, "bit", Abs}, {0x30, "bmi", Rel}, {0xd0, "bne", Rel}, {0x10, "bpl", Rel}, {0x00, "brk", Imp},
      {0x50, "bvc", Rel}, {0x70, "bvs", Rel}, {0x18, "clc", Imp}, {0xd8, "cld", Imp}, {0x58, "cli", Imp},
      {0xb8, "clv", Imp}, {0xc9, "cmp", Imm}, {0xc5, "cmp", Zp},  {0xd5, "cmp", Zpx}, {0xcd, "cmp", Abs},
      {0xdd, "cmp", Abx}, {0xd9, "cmp", Aby}, {0xc1, "cmp", Izx}, {0xd1, "cmp", Izy}, {0xe0, "cpx", Imm},
      {0xe4, "cpx", Zp},  {0xec, "cpx", Abs}, {0xc0, "cpy", Imm}, {0xc4, "cpy", Zp},  {0xcc, "cpy", Abs},
      {0xc6, "dec", Zp},  {0xd6, "dec", Zpx}, {0xce, "dec", Abs}, {0xde, "dec", Abx}, {0xca, "dex", Imp},
      {0x88, "dey", Imp}, {0x49, "eor", Imm}, {0x45, "eor", Zp},  {0x55, "eor", Zpx}, {0x4d, "eor", Abs},
      {0x5d, "eor", Abx}, {0x59, "eor", Aby}, {0x41, "eor", Izx}, {0x51, "eor", Izy}, {0xe6, "inc", Zp},
      {0xf6, "inc", Zpx}, {0xee, "inc", Abs}, {0xfe, "inc", Abx}, {0xe8, "inx", Imp}, {0xc8, "iny", Imp},
      {0x4c, "jmp", Abs}, {0x6c, "jmp", Ind}, {0x20, "jsr", Abs}, {0xa9, "lda", Imm}, {0xa5, "lda", Zp},
      {0xb5, "lda", Zpx}, {0xad, "lda", Abs}, {0xbd, "lda", Abx}, {0xb9, "lda", Aby}, {0xa1, "lda", Izx},
      {0xb1, "lda", Izy}, {0xa2, "ldx", Imm}, {0xa6, "ldx", Zp},  {0xb6, "ldx", Zpy}, {0xae, "ldx", Abs},
      {0xbe, "ldx", Aby}, {0xa0, "ldy", Imm}, {0xa4, "ldy", Zp},  {0xb4, "ldy", Zpx}, {0xac, "ldy", Abs},
      {0xbc, "ldy", Abx}, {0x4a, "lsr", Acc}, {0x46, "lsr", Zp},  {0x56, "lsr", Zpx}, {0x4e, "lsr", Abs},
      {0x5e, "lsr", Abx}, {0xea, "nop", Imp}, {0x09, "ora", Imm}, {0x05, "ora", Zp},  {0x15, "ora", Zpx},
      {0x0d, "ora", Abs}, {0x1d, "ora", Abx}, {0x19, "ora", Aby}, {0x01, "ora", Izx}, {0x11, "ora", Izy},
      {0x48, "pha", Imp}, {0x08, "php", Imp}, {0x68, "pla", Imp}, {0x28, "plp", Imp}, {0x2a, "rol", Acc},
      {0x26, "rol", Zp},  {0x36, "rol", Zpx}, {0x2e, "rol", Abs}, {0x3e, "rol", Abx}, {0x6a, "ror", Acc},
      {0x66, "ror", Zp},  {0x76, "ror", Zpx}, {0x6e, "ror", Abs}, {0x7e, "ror", Abx}, {0x40, "rti", Imp},
      {0x60, "rts", Imp}, {0xe9, "sbc", Imm}, {0xe5, "sbc", Zp},  {0xf5, "sbc", Zpx}, {0xed, "sbc", Abs},
      {0xfd, "sbc", Abx}, {0xf9, "sbc", Aby}, {0xe1, "sbc", Izx}, {0xf1, "sbc", Izy}, {0x38, "sec", Imp},
      {0xf8, "sed", Imp}, {0x78, "sei", Imp}, {0x85, "sta", Zp},  {0x95, "sta", Zpx}, {0x8d, "sta", Abs},
      {0x9d, "sta", Abx}, {0x99, "sta", Aby}, {0x81, "sta", Izx}, {0x91, "sta", Izy}, {0x86, "stx", Zp},
      {0x96, "stx", Zpy}, {0x8e, "stx", Abs}, {0x84, "sty", Zp},  {0x94, "sty", Zpx}, {0x8c, "sty", Abs},
      {0xaa, "tax", Imp}, {0xa8, "tay", Imp}, {0xba, "tsx", Imp}, {0x8a, "txa", Imp}, {0x9a, "txs", Imp},
      {0x98, "tya", Imp},
  };
  for (const Entry& e : kEntries) t[e.code] = {e.name, e.mode};
  return t;
}

}  // namespace

Disassembled Disassemble(const sim::Memory& mem, uint16_t addr) {
  static const std::array<Op, 256> kTable = MakeTable();
  const uint8_t op = mem[addr];
  const Op& o = kTable[op];
  Disassembled d;
  if (!o.name) {
    d.text = fmt::format("!byte ${:02x}", op);
    d.bytes = fmt::format("{:02x}", op);
    return d;
  }
  d.length = kLength[o.mode];
  const uint8_t lo = mem[static_cast<uint16_t>(addr + 1)];
  const uint8_t hi = mem[static_cast<uint16_t>(addr + 2)];
  const unsigned word = lo | hi << 8;
  d.bytes = fmt::format("{:02x}", op);
  if (d.length >= 2) d.bytes += fmt::format(" {:02x}", lo);
  if (d.length >= 3) d.bytes += fmt::format(" {:02x}", hi);
  std::string operand;
  switch (o.mode) {
    case Imp:
    case None:
      break;
    case Acc:
      operand = "a";
      break;
    case Imm:
      operand = fmt::format("#${:02x}", lo);
      break;
    case Zp:
      operand = fmt::format("${:02x}", lo);
      break;
    case Zpx:
      operand = fmt::format("${:02x},x", lo);
      break;
    case Zpy:
      operand = fmt::format("${:02x},y", lo);
      break;
    case Abs:
      operand = fmt::format("${:04x}", word);
      break;
    case Abx:
      operand = fmt::format("${:04x},x", word);
      break;
    case Aby:
      operand = fmt::format("${:04x},y", word);
      break;
    case Ind:
      operand = fmt::format("(${:04x})", word);
      break;
    case Izx:
      operand = fmt::format("(${:02x},x)", lo);
      break;
    case Izy:
      operand = fmt::format("(${:02x}),y", lo);
      break;
    case Rel:
      operand = fmt::format("${:04x}", static_cast<uint16_t>(addr + 2 + static_cast<int8_t>(lo)));
      break;
  }
  d.text = operand.empty() ? o.name : fmt::format("{} {}", o.name, operand);
  return d;
}

}  // namespace tvx::debug
