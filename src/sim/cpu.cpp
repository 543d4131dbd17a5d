#include "sim/cpu.h"

#include <fmt/format.h>

#include <utility>

namespace tvx::sim {
namespace {

// Base cycles of each opcode; 0 marks an undocumented opcode. Page-crossing
// and taken-branch penalties are added where the instruction executes.
// clang-format off
constexpr uint8_t kCycles[256] = {
//  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f
    7, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 0, 4, 6, 0,  // 0x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // 1x
    6, 6, 0, 0, 3, 3, 5, 0, 4, 2, 2, 0, 4, 4, 6, 0,  // 2x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // 3x
    6, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 3, 4, 6, 0,  // 4x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // 5x
    6, 6, 0, 0, 0, 3, 5, 0, 4, 2, 2, 0, 5, 4, 6, 0,  // 6x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // 7x
    0, 6, 0, 0, 3, 3, 3, 0, 2, 0, 2, 0, 4, 4, 4, 0,  // 8x
    2, 6, 0, 0, 4, 4, 4, 0, 2, 5, 2, 0, 0, 5, 0, 0,  // 9x
    2, 6, 2, 0, 3, 3, 3, 0, 2, 2, 2, 0, 4, 4, 4, 0,  // ax
    2, 5, 0, 0, 4, 4, 4, 0, 2, 4, 2, 0, 4, 4, 4, 0,  // bx
    2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0,  // cx
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // dx
    2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0,  // ex
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // fx
};
// clang-format on

}  // namespace

const char* StopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::Running: return "running";
    case StopReason::Returned: return "returned";
    case StopReason::CycleLimit: return "cycle limit";
    case StopReason::Brk: return "BRK";
    case StopReason::Undocumented: return "undocumented opcode";
    case StopReason::SelfLoop: return "self loop";
    case StopReason::Trap: return "trap";
  }
  return "?";
}

Cpu::Cpu(Memory& memory, CpuOptions options) : mem_(memory), options_(options) {}

void Cpu::SetTrapPages(uint8_t first, uint8_t last, TrapHandler* handler) {
  for (unsigned page = first; page <= last; ++page) trap_pages_[page] = handler;
}

void Cpu::SetIoPages(uint8_t first, uint8_t last, IoHandler* handler) {
  for (unsigned page = first < 2 ? 2 : first; page <= last; ++page) io_pages_[page] = handler;
  has_io_ = false;
  for (IoHandler* h : io_pages_) has_io_ = has_io_ || h != nullptr;
}

void Cpu::Push(uint8_t value) {
  mem_[static_cast<uint16_t>(0x100 | regs.sp)] = value;
  --regs.sp;
}

uint8_t Cpu::Pull() {
  ++regs.sp;
  return mem_[static_cast<uint16_t>(0x100 | regs.sp)];
}

void Cpu::PushReturnSentinel() {
  sentinel_sp_ = regs.sp;
  Push(kSentinelAddress >> 8);
  Push(kSentinelAddress & 0xff);
}

void Cpu::StopByTrap(std::string message) {
  stop_reason_ = StopReason::Trap;
  stop_message_ = std::move(message);
}

StopReason Cpu::Run(uint64_t max_cycles) {
  // Without I/O pages the interpreter runs without the I/O checks at all.
  return has_io_ ? RunLoop<true>(max_cycles) : RunLoop<false>(max_cycles);
}

template <bool kIo>
StopReason Cpu::RunLoop(uint64_t max_cycles) {
  // The registers live in locals while the loop runs so that the compiler can
  // keep them in machine registers: writes through the byte pointer into
  // memory could otherwise alias the members. N and Z are kept lazily: N is
  // bit 7 of nf, Z is set when zf is 0.
  uint8_t* const m = mem_.bytes.data();
  [[maybe_unused]] IoHandler* const* const io = io_pages_.data();
  const bool stop_on_brk = options_.stop_on_brk;
  const bool stop_on_self_loop = options_.stop_on_self_loop;
  uint16_t pc = regs.pc;
  uint8_t a = regs.a, x = regs.x, y = regs.y, sp = regs.sp;
  uint8_t nf = 0, zf = 0;
  unsigned c = 0, v = 0, d = 0, i = 0;
  uint64_t cycles = cycles_;
  uint64_t insns = instructions_;
  stop_reason_ = StopReason::Running;
  stop_message_.clear();
  uint16_t op_pc = pc;

  auto unpack = [&](uint8_t p) {
    nf = p & kFlagN;
    zf = (p & kFlagZ) ? 0 : 1;
    c = p & kFlagC;
    v = (p >> 6) & 1;
    d = (p >> 3) & 1;
    i = (p >> 2) & 1;
  };
  auto pack = [&]() -> uint8_t {
    return static_cast<uint8_t>((nf & 0x80) | (v << 6) | kFlagU | (d << 3) | (i << 2) |
                                (zf == 0 ? kFlagZ : 0) | c);
  };
  auto save = [&] {
    regs.pc = pc, regs.a = a, regs.x = x, regs.y = y, regs.sp = sp, regs.p = pack();
    cycles_ = cycles;
    instructions_ = insns;
  };
  auto load = [&] {
    pc = regs.pc, a = regs.a, x = regs.x, y = regs.y, sp = regs.sp;
    unpack(regs.p);
  };
  unpack(regs.p);

  // Effective addresses. The operand bytes follow the opcode at pc.
  auto fetch_word = [&]() -> uint16_t {
    uint16_t w = static_cast<uint16_t>(m[pc] | m[static_cast<uint16_t>(pc + 1)] << 8);
    pc += 2;
    return w;
  };
  auto ea_zp = [&]() -> uint16_t { return m[pc++]; };
  auto ea_zpx = [&]() -> uint16_t { return static_cast<uint8_t>(m[pc++] + x); };
  auto ea_zpy = [&]() -> uint16_t { return static_cast<uint8_t>(m[pc++] + y); };
  auto ea_abs = [&]() -> uint16_t { return fetch_word(); };
  // Indexed modes; `read` adds the cycle a read spends when the index crosses a page.
  auto ea_absi = [&](uint8_t index, bool read) -> uint16_t {
    uint16_t base = fetch_word();
    uint16_t ea = static_cast<uint16_t>(base + index);
    if (read) cycles += ((base ^ ea) >> 8) & 1;
    return ea;
  };
  auto ea_izx = [&]() -> uint16_t {
    uint8_t zp = static_cast<uint8_t>(m[pc++] + x);
    return static_cast<uint16_t>(m[zp] | m[static_cast<uint8_t>(zp + 1)] << 8);
  };
  auto ea_izy = [&](bool read) -> uint16_t {
    uint8_t zp = m[pc++];
    uint16_t base = static_cast<uint16_t>(m[zp] | m[static_cast<uint8_t>(zp + 1)] << 8);
    uint16_t ea = static_cast<uint16_t>(base + y);
    if (read) cycles += ((base ^ ea) >> 8) & 1;
    return ea;
  };

  // Data access through an absolute or indirect address, which may hit an I/O
  // page. The check is one table load and a branch that is almost never taken.
  auto rd = [&](uint16_t ea) -> uint8_t {
    if constexpr (kIo) {
      if (IoHandler* h = io[ea >> 8]) [[unlikely]] return h->IoRead(ea, cycles);
    }
    return m[ea];
  };
  auto wr = [&](uint16_t ea, uint8_t value) {
    if constexpr (kIo) {
      if (IoHandler* h = io[ea >> 8]) [[unlikely]] {
        h->IoWrite(ea, value, cycles);
        return;
      }
    }
    m[ea] = value;
  };

  auto push = [&](uint8_t value) { m[0x100 | sp--] = value; };
  auto pull = [&]() -> uint8_t { return m[0x100 | ++sp]; };

  // Returns as RTS does; true when that popped the sentinel and the run ends.
  auto rts = [&]() -> bool {
    const uint8_t lo = pull();
    const uint8_t hi = pull();
    const auto ret = static_cast<uint16_t>(lo | hi << 8);
    pc = static_cast<uint16_t>(ret + 1);
    if (sp == sentinel_sp_ && ret == kSentinelAddress) {
      sentinel_sp_ = -1;
      stop_reason_ = StopReason::Returned;
      return true;
    }
    return false;
  };

  // Operations.
  auto set_nz = [&](uint8_t value) { nf = zf = value; };
  auto adc = [&](uint8_t val) {
    unsigned sum = a + val + c;
    if (!d) {
      v = ((~(a ^ val) & (a ^ sum)) >> 7) & 1;
      c = sum > 0xff;
      a = static_cast<uint8_t>(sum);
      set_nz(a);
      return;
    }
    // NMOS decimal mode: Z comes from the binary sum, N and V from the sum
    // after the low-digit adjustment, C from the fully adjusted sum.
    zf = static_cast<uint8_t>(sum);
    unsigned lo = (a & 0x0f) + (val & 0x0f) + c;
    if (lo > 9) lo += 6;
    unsigned t = (lo & 0x0f) + (a & 0xf0) + (val & 0xf0) + (lo > 0x0f ? 0x10 : 0);
    nf = static_cast<uint8_t>(t);
    v = ((~(a ^ val) & (a ^ t)) >> 7) & 1;
    if ((t & 0x1f0) > 0x90) t += 0x60;
    c = (t & 0xff0) > 0xf0;
    a = static_cast<uint8_t>(t);
  };
  auto sbc = [&](uint8_t val) {
    unsigned borrow = c ? 0 : 1;
    unsigned diff = a - val - borrow;
    // All flags follow the binary difference, also in decimal mode.
    v = (((a ^ val) & (a ^ diff)) >> 7) & 1;
    c = diff < 0x100;
    uint8_t bin = static_cast<uint8_t>(diff);
    set_nz(bin);
    if (!d) {
      a = bin;
      return;
    }
    unsigned lo = (a & 0x0f) - (val & 0x0f) - borrow;
    unsigned t;
    if (lo & 0x10) {
      t = ((lo - 6) & 0x0f) | ((a & 0xf0) - (val & 0xf0) - 0x10);
    } else {
      t = (lo & 0x0f) | ((a & 0xf0) - (val & 0xf0));
    }
    if (t & 0x100) t -= 0x60;
    a = static_cast<uint8_t>(t);
  };
  auto cmp = [&](uint8_t reg, uint8_t val) {
    c = reg >= val;
    set_nz(static_cast<uint8_t>(reg - val));
  };
  auto asl = [&](uint8_t val) -> uint8_t {
    c = val >> 7;
    val = static_cast<uint8_t>(val << 1);
    set_nz(val);
    return val;
  };
  auto lsr = [&](uint8_t val) -> uint8_t {
    c = val & 1;
    val = static_cast<uint8_t>(val >> 1);
    set_nz(val);
    return val;
  };
  auto rol = [&](uint8_t val) -> uint8_t {
    unsigned out = val >> 7;
    val = static_cast<uint8_t>(val << 1 | c);
    c = out;
    set_nz(val);
    return val;
  };
  auto ror = [&](uint8_t val) -> uint8_t {
    unsigned out = val & 1;
    val = static_cast<uint8_t>(val >> 1 | c << 7);
    c = out;
    set_nz(val);
    return val;
  };
  auto inc = [&](uint8_t val) -> uint8_t {
    set_nz(++val);
    return val;
  };
  auto dec = [&](uint8_t val) -> uint8_t {
    set_nz(--val);
    return val;
  };

// The eight addressing modes of the ORA/AND/EOR/ADC/LDA/CMP/SBC group, whose
// opcodes differ from the group's base opcode in bits 2-4.
#define TVX_READ_GROUP(base, OP)                                              \
  case (base) + 0x01: { const uint8_t val = rd(ea_izx()); OP; break; }         \
  case (base) + 0x05: { const uint8_t val = m[ea_zp()]; OP; break; }          \
  case (base) + 0x09: { const uint8_t val = m[pc++]; OP; break; }             \
  case (base) + 0x0d: { const uint8_t val = rd(ea_abs()); OP; break; }         \
  case (base) + 0x11: { const uint8_t val = rd(ea_izy(true)); OP; break; }     \
  case (base) + 0x15: { const uint8_t val = m[ea_zpx()]; OP; break; }         \
  case (base) + 0x19: { const uint8_t val = rd(ea_absi(y, true)); OP; break; } \
  case (base) + 0x1d: { const uint8_t val = rd(ea_absi(x, true)); OP; break; }

// Shifts, rotates, INC and DEC on memory (and ASL/LSR/ROL/ROR on A).
#define TVX_RMW_ZP(opcode, ea_expr, FN)     \
  case (opcode): {                          \
    const uint16_t ea = (ea_expr);          \
    m[ea] = FN(m[ea]);                      \
    break;                                  \
  }
#define TVX_RMW_ABS(opcode, ea_expr, FN)    \
  case (opcode): {                          \
    const uint16_t ea = (ea_expr);          \
    wr(ea, FN(rd(ea)));                     \
    break;                                  \
  }
#define TVX_RMW_GROUP(base, FN)                      \
  TVX_RMW_ZP((base) + 0x06, ea_zp(), FN)             \
  TVX_RMW_ABS((base) + 0x0e, ea_abs(), FN)           \
  TVX_RMW_ZP((base) + 0x16, ea_zpx(), FN)            \
  TVX_RMW_ABS((base) + 0x1e, ea_absi(x, false), FN)

#define TVX_BRANCH(opcode, cond)                                            \
  case (opcode): {                                                          \
    const auto offset = static_cast<int8_t>(m[pc++]);                       \
    if (cond) {                                                             \
      const auto target = static_cast<uint16_t>(pc + offset);               \
      if (target == op_pc && stop_on_self_loop) goto self_loop;             \
      cycles += 1 + (((pc ^ target) >> 8) & 1);                             \
      pc = target;                                                          \
    }                                                                       \
    break;                                                                  \
  }

  while (cycles < max_cycles) {
    if (TrapHandler* handler = trap_pages_[pc >> 8]) [[unlikely]] {
      save();
      const TrapAction action = handler->OnTrap(*this);
      load();
      if (action == TrapAction::Stop) {
        op_pc = pc;
        if (stop_reason_ == StopReason::Running) StopByTrap(fmt::format("stopped by a trap at ${:04x}", pc));
        goto stopped;
      }
      if (action == TrapAction::Return) {
        op_pc = pc;
        cycles += 6;  // the routine's closing RTS
        if (rts()) goto stopped;
        continue;
      }
    }
    {
      op_pc = pc;
      const uint8_t op = m[pc++];
      cycles += kCycles[op];
      ++insns;
      switch (op) {
        TVX_READ_GROUP(0x00, a |= val; set_nz(a))
        TVX_READ_GROUP(0x20, a &= val; set_nz(a))
        TVX_READ_GROUP(0x40, a ^= val; set_nz(a))
        TVX_READ_GROUP(0x60, adc(val))
        TVX_READ_GROUP(0xa0, a = val; set_nz(a))
        TVX_READ_GROUP(0xc0, cmp(a, val))
        TVX_READ_GROUP(0xe0, sbc(val))

        // Stores.
        case 0x81: wr(ea_izx(), a); break;
        case 0x85: m[ea_zp()] = a; break;
        case 0x8d: wr(ea_abs(), a); break;
        case 0x91: wr(ea_izy(false), a); break;
        case 0x95: m[ea_zpx()] = a; break;
        case 0x99: wr(ea_absi(y, false), a); break;
        case 0x9d: wr(ea_absi(x, false), a); break;
        case 0x86: m[ea_zp()] = x; break;
        case 0x8e: wr(ea_abs(), x); break;
        case 0x96: m[ea_zpy()] = x; break;
        case 0x84: m[ea_zp()] = y; break;
        case 0x8c: wr(ea_abs(), y); break;
        case 0x94: m[ea_zpx()] = y; break;

        // LDX, LDY, CPX, CPY, BIT.
        case 0xa2: x = m[pc++]; set_nz(x); break;
        case 0xa6: x = m[ea_zp()]; set_nz(x); break;
        case 0xb6: x = m[ea_zpy()]; set_nz(x); break;
        case 0xae: x = rd(ea_abs()); set_nz(x); break;
        case 0xbe: x = rd(ea_absi(y, true)); set_nz(x); break;
        case 0xa0: y = m[pc++]; set_nz(y); break;
        case 0xa4: y = m[ea_zp()]; set_nz(y); break;
        case 0xb4: y = m[ea_zpx()]; set_nz(y); break;
        case 0xac: y = rd(ea_abs()); set_nz(y); break;
        case 0xbc: y = rd(ea_absi(x, true)); set_nz(y); break;
        case 0xe0: cmp(x, m[pc++]); break;
        case 0xe4: cmp(x, m[ea_zp()]); break;
        case 0xec: cmp(x, rd(ea_abs())); break;
        case 0xc0: cmp(y, m[pc++]); break;
        case 0xc4: cmp(y, m[ea_zp()]); break;
        case 0xcc: cmp(y, rd(ea_abs())); break;
        case 0x24:
        case 0x2c: {
          const uint8_t val = op == 0x24 ? m[ea_zp()] : rd(ea_abs());
          nf = val;
          v = (val >> 6) & 1;
          zf = a & val;
          break;
        }

        // Read-modify-write.
        case 0x0a: a = asl(a); break;
        case 0x2a: a = rol(a); break;
        case 0x4a: a = lsr(a); break;
        case 0x6a: a = ror(a); break;
        TVX_RMW_GROUP(0x00, asl)
        TVX_RMW_GROUP(0x20, rol)
        TVX_RMW_GROUP(0x40, lsr)
        TVX_RMW_GROUP(0x60, ror)
        TVX_RMW_GROUP(0xc0, dec)
        TVX_RMW_GROUP(0xe0, inc)

        // Register transfers, increments and flags.
        case 0xaa: x = a; set_nz(x); break;
        case 0xa8: y = a; set_nz(y); break;
        case 0x8a: a = x; set_nz(a); break;
        case 0x98: a = y; set_nz(a); break;
        case 0xba: x = sp; set_nz(x); break;
        case 0x9a: sp = x; break;
        case 0xe8: set_nz(++x); break;
        case 0xc8: set_nz(++y); break;
        case 0xca: set_nz(--x); break;
        case 0x88: set_nz(--y); break;
        case 0x18: c = 0; break;
        case 0x38: c = 1; break;
        case 0x58: i = 0; break;
        case 0x78: i = 1; break;
        case 0xb8: v = 0; break;
        case 0xd8: d = 0; break;
        case 0xf8: d = 1; break;
        case 0xea: break;

        // Stack.
        case 0x48: push(a); break;
        case 0x68: a = pull(); set_nz(a); break;
        case 0x08: push(pack() | kFlagB); break;
        case 0x28: unpack(pull()); break;

        // Branches.
        TVX_BRANCH(0x10, !(nf & 0x80))
        TVX_BRANCH(0x30, nf & 0x80)
        TVX_BRANCH(0x50, !v)
        TVX_BRANCH(0x70, v)
        TVX_BRANCH(0x90, !c)
        TVX_BRANCH(0xb0, c)
        TVX_BRANCH(0xd0, zf != 0)
        TVX_BRANCH(0xf0, zf == 0)

        // Jumps, calls and returns.
        case 0x4c: {
          const uint16_t target = fetch_word();
          if (target == op_pc && stop_on_self_loop) goto self_loop;
          pc = target;
          break;
        }
        case 0x6c: {
          // The pointer's high byte is read from the start of the same page
          // when the low byte sits at $xxff.
          const uint16_t ptr = fetch_word();
          const auto hi_addr = static_cast<uint16_t>((ptr & 0xff00) | ((ptr + 1) & 0x00ff));
          pc = static_cast<uint16_t>(m[ptr] | m[hi_addr] << 8);
          break;
        }
        case 0x20: {
          const uint16_t target = fetch_word();
          const auto ret = static_cast<uint16_t>(pc - 1);
          push(static_cast<uint8_t>(ret >> 8));
          push(static_cast<uint8_t>(ret));
          pc = target;
          break;
        }
        case 0x60:
          if (rts()) goto stopped;
          break;
        case 0x40: {
          unpack(pull());
          const uint8_t lo = pull();
          const uint8_t hi = pull();
          pc = static_cast<uint16_t>(lo | hi << 8);
          break;
        }
        case 0x00: {
          if (stop_on_brk) {
            --insns;
            cycles -= kCycles[op];
            pc = op_pc;
            stop_reason_ = StopReason::Brk;
            stop_message_ = fmt::format("BRK at ${:04x}", op_pc);
            goto stopped;
          }
          // BRK skips a padding byte: the return address is op_pc + 2.
          const auto ret = static_cast<uint16_t>(pc + 1);
          push(static_cast<uint8_t>(ret >> 8));
          push(static_cast<uint8_t>(ret));
          push(pack() | kFlagB);
          i = 1;
          pc = static_cast<uint16_t>(m[0xfffe] | m[0xffff] << 8);
          break;
        }

        default:
          --insns;
          pc = op_pc;
          stop_reason_ = StopReason::Undocumented;
          stop_message_ = fmt::format("undocumented opcode ${:02x} at ${:04x}", op, op_pc);
          goto stopped;
      }
    }
  }
  stop_reason_ = StopReason::CycleLimit;
  stop_message_ = fmt::format("cycle limit of {} reached", max_cycles);
  op_pc = pc;
  goto stopped;

self_loop:
  // The looping instruction counts as not executed, like a stopping BRK.
  --insns;
  cycles -= kCycles[m[op_pc]];
  pc = op_pc;
  stop_reason_ = StopReason::SelfLoop;
  stop_message_ = fmt::format("stuck in a loop to itself at ${:04x}", op_pc);

stopped:
  stop_pc_ = op_pc;
  save();
  return stop_reason_;

#undef TVX_READ_GROUP
#undef TVX_RMW_ZP
#undef TVX_RMW_ABS
#undef TVX_RMW_GROUP
#undef TVX_BRANCH
}

}  // namespace tvx::sim
