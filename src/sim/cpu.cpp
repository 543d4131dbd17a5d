/*
 * Executes 6502 machine code in a 16-bit address space until something stops it. Run is the outer
 * loop: it calls Interpret, which executes instructions until it has to leave, and then acts on
 * the exit by building a stop message, asking a trap handler or running one instruction with the
 * I/O handlers. Between those calls the machine state sits in the members regs, cycles_ and
 * instructions_; Interpret works on local copies and writes them back at its single way out. A
 * caller that wants the program's last RTS to end the run calls PushReturnSentinel before Run.
 */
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
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new reason lacks a name.
  return "?";
}

Cpu::Cpu(Memory& memory, CpuOptions options) : mem_(memory), options_(options) {}

void Cpu::SetTrapPages(uint8_t first, uint8_t last, TrapHandler* handler) {
  // The counter is wider than a byte because last may be $ff: a uint8_t would wrap to 0 and the
  // loop would not end. A null handler makes the pages ordinary again, since the interpreter tests
  // each entry for null.
  for (unsigned page = first; page <= last; ++page) trapPages_[page] = handler;
}

void Cpu::SetIoPages(uint8_t first, uint8_t last, IoHandler* handler) {
  // Pages 0 and 1 are left out even when the range covers them. Zero-page and stack instructions
  // in Interpret go straight to memory without looking for a handler, so one set there would be
  // missed by them.
  for (unsigned page = first < 2 ? 2 : first; page <= last; ++page) ioPages_[page] = handler;
  hasIo_ = false;
  // Recomputed from the whole table, since this call may have removed the last handler with a null
  // pointer. Run picks the faster loop without I/O checks when none is left.
  for (IoHandler* h : ioPages_) hasIo_ = hasIo_ || h != nullptr;
}

// Push and Pull work on regs.sp, so they belong to the time when Interpret is not running: it
// keeps its own copy of the stack pointer and overwrites this one when it leaves. The stack
// pointer is a byte that wraps within page 1.
void Cpu::Push(uint8_t value) {
  mem_[static_cast<uint16_t>(0x100 | regs.sp)] = value;
  --regs.sp;
}

uint8_t Cpu::Pull() {
  ++regs.sp;
  return mem_[static_cast<uint16_t>(0x100 | regs.sp)];
}

void Cpu::PushReturnSentinel() {
  // The depth is noted before the two pushes because an RTS that takes the sentinel brings sp back
  // to this value. With sp = $ff the bytes go to $01ff and $01fe, sp becomes $fd, and the final
  // RTS ends at $ff again. The high byte goes first, as with JSR, since RTS pulls the low byte
  // first.
  sentinelSp_ = regs.sp;
  Push(kSentinelAddress >> 8);
  Push(kSentinelAddress & 0xff);
}

// Records only the reason and the message. The run ends when the handler also answers
// TrapAction::Stop; Run then keeps this message instead of writing its general one.
void Cpu::StopByTrap(std::string message) {
  stopReason_ = StopReason::Trap;
  stopMessage_ = std::move(message);
}

// Does what the RTS instruction does in Interpret, but on the members, for a routine that a trap
// handler has carried out. True means that the program itself has returned: a program that ends
// with a JMP to a trapped routine has the sentinel on top of its stack, so the routine's return is
// the program's.
bool Cpu::ReturnFromTrap() {
  const uint8_t lo = Pull();
  const uint8_t hi = Pull();
  const auto ret = static_cast<uint16_t>(lo | hi << 8);
  regs.pc = static_cast<uint16_t>(ret + 1);
  // Both tests are needed. The same address may be pulled at another stack depth, and another
  // address may be pulled at this depth; neither is the end of the program.
  if (regs.sp == sentinelSp_ && ret == kSentinelAddress) {
    sentinelSp_ = -1;
    stopReason_ = StopReason::Returned;
    return true;
  }
  return false;
}

// Runs from the current registers, so it can be called again to go on after a stop. The limit is
// compared with the running total cycles_, which is not reset here: after a stop at 1000 cycles,
// another call with a limit of 1000 stops at once.
StopReason Cpu::Run(uint64_t maxCycles) {
  stopReason_ = StopReason::Running;
  stopMessage_.clear();
  bool skipTrap = false;
  for (;;) {
    // Without I/O pages the loop runs without the I/O checks at all.
    const Exit exit = hasIo_ ? Interpret<Access::Check>(maxCycles, skipTrap)
                              : Interpret<Access::Plain>(maxCycles, skipTrap);
    // The permission to pass a trap page holds for one instruction, the first of the Interpret
    // call just made. The TrapPage case below may grant it again.
    skipTrap = false;
    switch (exit) {
      case Exit::Stopped:
        // The messages are built here, after the interpreter has left, which keeps string work out
        // of its loop. A normal return keeps the empty message set at the start.
        switch (stopReason_) {
          case StopReason::Brk:
            stopMessage_ = fmt::format("BRK at ${:04x}", stopPc_);
            break;
          case StopReason::Undocumented:
            stopMessage_ = fmt::format("undocumented opcode ${:02x} at ${:04x}", mem_[stopPc_], stopPc_);
            break;
          case StopReason::SelfLoop:
            stopMessage_ = fmt::format("stuck in a loop to itself at ${:04x}", stopPc_);
            break;
          default:
            break;
        }
        return stopReason_;
      case Exit::CycleLimit:
        stopReason_ = StopReason::CycleLimit;
        stopMessage_ = fmt::format("cycle limit of {} reached", maxCycles);
        // The instruction at this address has not run yet. The limit is tested between
        // instructions, so the total can pass it: with a limit of 10 and 8 cycles used, a JSR
        // still runs and the count ends at 14.
        stopPc_ = regs.pc;
        return stopReason_;
      case Exit::IoAccess:
        // The instruction at regs.pc, not yet executed, with the handlers.
        if (Interpret<Access::Call>(cycles_ + 1, true) == Exit::Stopped) return stopReason_;
        break;
      case Exit::TrapPage: {
        // Kept because ReturnFromTrap overwrites regs.pc, while stopPc_ is to name the routine
        // that returned.
        const uint16_t trapped = regs.pc;
        const TrapAction action = trapPages_[trapped >> 8]->OnTrap(*this);
        if (action == TrapAction::Stop) {
          stopPc_ = regs.pc;
          // A handler that called StopByTrap has already set the reason and its own message; this
          // supplies one for a handler that did not.
          if (stopReason_ == StopReason::Running) StopByTrap(fmt::format("stopped by a trap at ${:04x}", regs.pc));
          return stopReason_;
        }
        if (action == TrapAction::Return) {
          cycles_ += 6;  // the routine's closing RTS
          if (ReturnFromTrap()) {
            stopPc_ = trapped;
            return stopReason_;
          }
        } else {
          // The handler wants the instruction at regs.pc executed. Without this flag the same page
          // would trap again at once, and the loop would ask the handler forever without moving
          // on.
          skipTrap = true;
        }
        break;
      }
    }
  }
}

// Executes instructions until one of the exits is reached, then stores the state and tells Run why
// it left. The access mode is a template argument so that the choice is made at compile time:
// Plain has no I/O tests, Check leaves before an instruction that would touch an I/O page, and
// Call hands such accesses to the page's handler. With skipTrap set, the trap test is left out for
// the first instruction alone.
template <Cpu::Access kAccess>
Cpu::Exit Cpu::Interpret(uint64_t maxCycles, bool skipTrap) {
  cycleLimit_ = maxCycles;
  // The registers live in locals while the loop runs so that the compiler can
  // keep them in machine registers: writes through the byte pointer into
  // memory could otherwise alias the members. N and Z are kept lazily: N is
  // bit 7 of nf, Z is set when zf is 0. What instructions use seldom (the D
  // and I flags in regs.p, the options, the cycle limit) stays in members,
  // so that the rest fits the machine's registers. The helpers below are
  // macros, not lambdas on the locals: a local a lambda captures by reference
  // has its address taken, and g++ then keeps some of them in memory in a
  // function this large even when every lambda is inlined.
  uint8_t* const m = mem_.bytes.data();
  uint16_t pc = regs.pc;
  uint8_t a = regs.a, x = regs.x, y = regs.y, sp = regs.sp;
  // Two bytes rather than one result, because N and Z can come from different values: BIT takes N
  // from the operand and Z from the masked accumulator, and decimal ADC takes them from two
  // different sums.
  uint8_t nf = 0, zf = 0;
  unsigned c = 0, v = 0;
  uint64_t cycles = cycles_;
  uint64_t insns = instructions_;
  // The paths that end the run set stopReason_ and jump to leave without touching this, so they
  // rely on Stopped being the initial value. The other three exits assign their own.
  Exit exit = Exit::Stopped;

  // Flags to and from the status register byte.
#define UNPACK(p_)              \
  do {                          \
    const uint8_t p = (p_);     \
    nf = p & kFlagN;            \
    zf = (p & kFlagZ) ? 0 : 1;  \
    c = p & kFlagC;             \
    v = (p >> 6) & 1;           \
    regs.p = p;                 \
  } while (0)
// Builds the status byte from the lazy flags. The unused bit is set and B is left out, because B
// exists only in a pushed copy; PHP and BRK add it themselves.
#define PACK()                                                                                  \
  static_cast<uint8_t>((nf & 0x80) | (v << 6) | kFlagU | (regs.p & (kFlagD | kFlagI)) |          \
                       (zf == 0 ? kFlagZ : 0) | c)
  UNPACK(regs.p);

  // Effective addresses. The operand bytes follow the opcode at pc.
#define FETCH_WORD()                                                                   \
  ({                                                                                   \
    const auto w_ = static_cast<uint16_t>(m[pc] | m[static_cast<uint16_t>(pc + 1)] << 8); \
    pc += 2;                                                                           \
    w_;                                                                                \
  })
#define EA_ZP() static_cast<uint16_t>(m[pc++])
// The sum is cut to a byte before it is used, so indexing stays in the zero page: operand $f0 with
// X = $20 reads $10, not $0110.
#define EA_ZPX() static_cast<uint16_t>(static_cast<uint8_t>(m[pc++] + x))
#define EA_ZPY() static_cast<uint16_t>(static_cast<uint8_t>(m[pc++] + y))
#define EA_ABS() FETCH_WORD()
// Both pointer bytes come from the zero page. If operand plus X is $ff, the low byte is read from
// $ff and the high byte from $00.
#define EA_IZX()                                                             \
  ({                                                                         \
    const auto zp_ = static_cast<uint8_t>(m[pc++] + x);                      \
    static_cast<uint16_t>(m[zp_] | m[static_cast<uint8_t>(zp_ + 1)] << 8);   \
  })
  // The base address of (zp),y, to which y is added.
#define IZY_BASE()                                                           \
  ({                                                                         \
    const uint8_t zp_ = m[pc++];                                             \
    static_cast<uint16_t>(m[zp_] | m[static_cast<uint8_t>(zp_ + 1)] << 8);   \
  })
  // The cycle an indexed read spends when the index crosses a page.
#define CROSSING(base, ea) ((((base) ^ (ea)) >> 8) & 1u)

  // Data access through an absolute or indirect address, which may hit an I/O
  // page: TVX_IO(ea, length) comes first, and in Check mode leaves the loop
  // when it does, the instruction (of length bytes) undone; in Call mode RD
  // and WR go to the page's handler.
#define RD(ea_)                                                           \
  ({                                                                      \
    const uint16_t rd_ = (ea_);                                           \
    uint8_t val_;                                                         \
    if constexpr (kAccess == Access::Call) {                              \
      IoHandler* h_ = ioPages_[rd_ >> 8];                                \
      val_ = h_ != nullptr ? h_->IoRead(rd_, cycles) : m[rd_];            \
    } else {                                                              \
      val_ = m[rd_];                                                      \
    }                                                                     \
    val_;                                                                 \
  })
// The value is computed once, before the handler is looked up, so for a read-modify-write the read
// comes before the write. The break leaves the do block after the handler has taken the byte, and
// memory under the I/O page stays unchanged. The handler is given the cycle count with this
// instruction's cycles already in it.
#define WR(ea_, value_)                                                   \
  do {                                                                    \
    const uint16_t wr_ = (ea_);                                           \
    const uint8_t wv_ = (value_);                                         \
    if constexpr (kAccess == Access::Call) {                              \
      if (IoHandler* h_ = ioPages_[wr_ >> 8]) {                          \
        h_->IoWrite(wr_, wv_, cycles);                                    \
        break;                                                            \
      }                                                                   \
    }                                                                     \
    m[wr_] = wv_;                                                         \
  } while (0)
// Must stand before the instruction changes a register, a flag or memory and before a
// page-crossing cycle is added, since only pc and the base cycles are put back here. For a 3-byte
// LDA at $c000, pc is $c003 by now and returns to $c000. It has to be restored first, because the
// cycle table is then indexed with the opcode found there.
#define TVX_IO(ea, length)                                          \
  if constexpr (kAccess == Access::Check) {                         \
    if (ioPages_[(ea) >> 8] != nullptr) [[unlikely]] {             \
      pc = static_cast<uint16_t>(pc - (length));                    \
      cycles -= kCycles[m[pc]];                                     \
      goto io_access;                                               \
    }                                                               \
  }

// The stack pointer is a uint8_t, so it wraps from $00 to $ff, and the OR with $100 keeps the
// address in page 1. A push stores first and then decrements; a pull increments first.
#define PUSH(value_) (m[0x100 | sp--] = (value_))
#define PULL() (m[0x100 | ++sp])

  // Operations.
#define SET_NZ(value_) (nf = zf = (value_))
// V is set when both operands have the same sign and the sum has the other: $50 + $50 = $a0 sets
// it. The decimal branch corrects digit by digit. For $58 + $46 the low digits give 14, adjusted
// to $14, so t is $a4; the high digit is above 9, $60 is added to make $104, and A becomes $04
// with C set. N still comes from $a4 and Z from the binary sum $9e, so the flags need not match
// the stored result.
#define ADC(val_)                                                               \
  do {                                                                          \
    const uint8_t op_ = (val_);                                                 \
    const unsigned sum = a + op_ + c;                                           \
    if (!(regs.p & kFlagD)) {                                                   \
      v = ((~(a ^ op_) & (a ^ sum)) >> 7) & 1;                                  \
      c = sum > 0xff;                                                           \
      a = static_cast<uint8_t>(sum);                                            \
      SET_NZ(a);                                                                \
    } else {                                                                    \
      /* NMOS decimal mode: Z comes from the binary sum, N and V from the */    \
      /* sum after the low-digit adjustment, C from the fully adjusted sum. */  \
      zf = static_cast<uint8_t>(sum);                                           \
      unsigned lo = (a & 0x0f) + (op_ & 0x0f) + c;                              \
      if (lo > 9) lo += 6;                                                      \
      unsigned t = (lo & 0x0f) + (a & 0xf0) + (op_ & 0xf0) + (lo > 0x0f ? 0x10 : 0); \
      nf = static_cast<uint8_t>(t);                                             \
      v = ((~(a ^ op_) & (a ^ t)) >> 7) & 1;                                    \
      if ((t & 0x1f0) > 0x90) t += 0x60;                                        \
      c = (t & 0xff0) > 0xf0;                                                   \
      a = static_cast<uint8_t>(t);                                              \
    }                                                                           \
  } while (0)
// C clear means a borrow, so it takes one more away. The unsigned difference wraps far above $ff
// when the result is negative, which is why C is the test for less than $100. In decimal mode, $42
// - $15 with C set gives a low digit of 2 - 5: bit 4 of the wrapped value is set, 6 is taken off
// to leave 7, and the high digit pays 1, so A becomes $27. If the high digit borrows too, $60 is
// taken off: $10 - $20 gives $90 with C clear.
#define SBC(val_)                                                               \
  do {                                                                          \
    const uint8_t op_ = (val_);                                                 \
    const unsigned borrow = c ? 0 : 1;                                          \
    const unsigned diff = a - op_ - borrow;                                     \
    /* All flags follow the binary difference, also in decimal mode. */        \
    v = (((a ^ op_) & (a ^ diff)) >> 7) & 1;                                    \
    c = diff < 0x100;                                                           \
    const auto bin = static_cast<uint8_t>(diff);                                \
    SET_NZ(bin);                                                                \
    if (!(regs.p & kFlagD)) {                                                   \
      a = bin;                                                                  \
    } else {                                                                    \
      const unsigned lo = (a & 0x0f) - (op_ & 0x0f) - borrow;                   \
      unsigned t;                                                               \
      if (lo & 0x10) {                                                          \
        t = ((lo - 6) & 0x0f) | ((a & 0xf0) - (op_ & 0xf0) - 0x10);             \
      } else {                                                                  \
        t = (lo & 0x0f) | ((a & 0xf0) - (op_ & 0xf0));                          \
      }                                                                         \
      if (t & 0x100) t -= 0x60;                                                 \
      a = static_cast<uint8_t>(t);                                              \
    }                                                                           \
  } while (0)
// A subtraction that keeps only the flags and ignores both the incoming carry and decimal mode. C
// set means the register is not below the operand: $10 against $20 clears C, and the difference
// $f0 sets N.
#define CMP(reg_, val_)                                \
  do {                                                 \
    const uint8_t r_ = (reg_), o_ = (val_);            \
    c = r_ >= o_;                                      \
    SET_NZ(static_cast<uint8_t>(r_ - o_));             \
  } while (0)
// Like the other shift and step macros, this is an expression whose value is the result, so the
// caller decides where it is stored. The argument is read once into a local, which matters when it
// is an I/O read with side effects.
#define ASL(val_)                                      \
  ({                                                   \
    const uint8_t in_ = (val_);                        \
    c = in_ >> 7;                                      \
    const auto out_ = static_cast<uint8_t>(in_ << 1);  \
    SET_NZ(out_);                                      \
    out_;                                              \
  })
// Bit 0 goes to C and a zero comes in at bit 7, so N is clear after this.
#define LSR(val_)                                      \
  ({                                                   \
    const uint8_t in_ = (val_);                        \
    c = in_ & 1;                                       \
    const auto out_ = static_cast<uint8_t>(in_ >> 1);  \
    SET_NZ(out_);                                      \
    out_;                                              \
  })
// The old carry has to enter the result before C is overwritten with the bit shifted out. $80 with
// C set gives $01 and leaves C set.
#define ROL(val_)                                          \
  ({                                                       \
    const uint8_t in_ = (val_);                            \
    const auto out_ = static_cast<uint8_t>(in_ << 1 | c);  \
    c = in_ >> 7;                                          \
    SET_NZ(out_);                                          \
    out_;                                                  \
  })
// The mirror image of ROL, with the same order: the old carry becomes bit 7 before C takes bit 0.
// $01 with C set gives $80, N set and C still set.
#define ROR(val_)                                              \
  ({                                                           \
    const uint8_t in_ = (val_);                                \
    const auto out_ = static_cast<uint8_t>(in_ >> 1 | c << 7); \
    c = in_ & 1u;                                              \
    SET_NZ(out_);                                              \
    out_;                                                      \
  })
// C and V stay as they are, even when $ff steps to $00, and decimal mode plays no part.
#define INC(val_)                                              \
  ({                                                           \
    const auto out_ = static_cast<uint8_t>((val_) + 1);        \
    SET_NZ(out_);                                              \
    out_;                                                      \
  })
#define DEC(val_)                                              \
  ({                                                           \
    const auto out_ = static_cast<uint8_t>((val_) - 1);        \
    SET_NZ(out_);                                              \
    out_;                                                      \
  })

  // Each instruction's code starts at the label op_XX of its opcode and ends
  // by dispatching the next one itself (threaded code: every opcode then has
  // its own indirect jump, which the processor predicts far better than the
  // single jump of a switch).
  // clang-format off
  static const void* const kDispatch[256] = {
      &&op_00, &&op_01, &&undoc, &&undoc, &&undoc, &&op_05, &&op_06, &&undoc,  // 00
      &&op_08, &&op_09, &&op_0a, &&undoc, &&undoc, &&op_0d, &&op_0e, &&undoc,  // 08
      &&op_10, &&op_11, &&undoc, &&undoc, &&undoc, &&op_15, &&op_16, &&undoc,  // 10
      &&op_18, &&op_19, &&undoc, &&undoc, &&undoc, &&op_1d, &&op_1e, &&undoc,  // 18
      &&op_20, &&op_21, &&undoc, &&undoc, &&op_24, &&op_25, &&op_26, &&undoc,  // 20
      &&op_28, &&op_29, &&op_2a, &&undoc, &&op_2c, &&op_2d, &&op_2e, &&undoc,  // 28
      &&op_30, &&op_31, &&undoc, &&undoc, &&undoc, &&op_35, &&op_36, &&undoc,  // 30
      &&op_38, &&op_39, &&undoc, &&undoc, &&undoc, &&op_3d, &&op_3e, &&undoc,  // 38
      &&op_40, &&op_41, &&undoc, &&undoc, &&undoc, &&op_45, &&op_46, &&undoc,  // 40
      &&op_48, &&op_49, &&op_4a, &&undoc, &&op_4c, &&op_4d, &&op_4e, &&undoc,  // 48
      &&op_50, &&op_51, &&undoc, &&undoc, &&undoc, &&op_55, &&op_56, &&undoc,  // 50
      &&op_58, &&op_59, &&undoc, &&undoc, &&undoc, &&op_5d, &&op_5e, &&undoc,  // 58
      &&op_60, &&op_61, &&undoc, &&undoc, &&undoc, &&op_65, &&op_66, &&undoc,  // 60
      &&op_68, &&op_69, &&op_6a, &&undoc, &&op_6c, &&op_6d, &&op_6e, &&undoc,  // 68
      &&op_70, &&op_71, &&undoc, &&undoc, &&undoc, &&op_75, &&op_76, &&undoc,  // 70
      &&op_78, &&op_79, &&undoc, &&undoc, &&undoc, &&op_7d, &&op_7e, &&undoc,  // 78
      &&undoc, &&op_81, &&undoc, &&undoc, &&op_84, &&op_85, &&op_86, &&undoc,  // 80
      &&op_88, &&undoc, &&op_8a, &&undoc, &&op_8c, &&op_8d, &&op_8e, &&undoc,  // 88
      &&op_90, &&op_91, &&undoc, &&undoc, &&op_94, &&op_95, &&op_96, &&undoc,  // 90
      &&op_98, &&op_99, &&op_9a, &&undoc, &&undoc, &&op_9d, &&undoc, &&undoc,  // 98
      &&op_a0, &&op_a1, &&op_a2, &&undoc, &&op_a4, &&op_a5, &&op_a6, &&undoc,  // a0
      &&op_a8, &&op_a9, &&op_aa, &&undoc, &&op_ac, &&op_ad, &&op_ae, &&undoc,  // a8
      &&op_b0, &&op_b1, &&undoc, &&undoc, &&op_b4, &&op_b5, &&op_b6, &&undoc,  // b0
      &&op_b8, &&op_b9, &&op_ba, &&undoc, &&op_bc, &&op_bd, &&op_be, &&undoc,  // b8
      &&op_c0, &&op_c1, &&undoc, &&undoc, &&op_c4, &&op_c5, &&op_c6, &&undoc,  // c0
      &&op_c8, &&op_c9, &&op_ca, &&undoc, &&op_cc, &&op_cd, &&op_ce, &&undoc,  // c8
      &&op_d0, &&op_d1, &&undoc, &&undoc, &&undoc, &&op_d5, &&op_d6, &&undoc,  // d0
      &&op_d8, &&op_d9, &&undoc, &&undoc, &&undoc, &&op_dd, &&op_de, &&undoc,  // d8
      &&op_e0, &&op_e1, &&undoc, &&undoc, &&op_e4, &&op_e5, &&op_e6, &&undoc,  // e0
      &&op_e8, &&op_e9, &&op_ea, &&undoc, &&op_ec, &&op_ed, &&op_ee, &&undoc,  // e8
      &&op_f0, &&op_f1, &&undoc, &&undoc, &&undoc, &&op_f5, &&op_f6, &&undoc,  // f0
      &&op_f8, &&op_f9, &&undoc, &&undoc, &&undoc, &&op_fd, &&op_fe, &&undoc,  // f8
  };
  // clang-format on

  // Checks the cycle limit and the trap pages, then fetches and dispatches
  // the instruction at pc. Each instruction adds its own base cycles (so that
  // they are a constant there) and any penalty.
#define TVX_NEXT                                                        \
  do {                                                                  \
    if (cycles >= cycleLimit_) [[unlikely]] goto cycle_limit;            \
    if (trapPages_[pc >> 8] != nullptr) [[unlikely]] goto trap_page;   \
    TVX_DISPATCH;                                                       \
  } while (0)
// The instruction is counted before its code runs, so each path that gives it up has to subtract
// it again. The jump goes through the byte now in memory, so code that changes itself is executed
// as changed. After the fetch pc points at the first operand byte, which the address macros rely
// on.
#define TVX_DISPATCH          \
  do {                        \
    ++insns;                  \
    goto* kDispatch[m[pc++]]; \
  } while (0)
// The start of the code of opcode hex.
#define TVX_OP(hex) \
  op_##hex:         \
  cycles += kCycles[0x##hex]

// The eight addressing modes of the ORA/AND/EOR/ADC/LDA/CMP/SBC group, whose
// opcodes are hi1, hi5, hi9, hid, hi21, hi25, hi29, hi2d (hi2 is hi + 1).
#define TVX_READ_GROUP(hi, hi2, OP)                                   \
  TVX_OP(hi##1);                                                      \
  {                                                                   \
    const uint16_t ea = EA_IZX();                                     \
    TVX_IO(ea, 2);                                                    \
    const uint8_t val = RD(ea);                                       \
    OP;                                                               \
  }                                                                   \
  TVX_NEXT;                                                           \
  TVX_OP(hi##5);                                                      \
  {                                                                   \
    const uint8_t val = m[EA_ZP()];                                   \
    OP;                                                               \
  }                                                                   \
  TVX_NEXT;                                                           \
  TVX_OP(hi##9);                                                      \
  {                                                                   \
    const uint8_t val = m[pc++];                                      \
    OP;                                                               \
  }                                                                   \
  TVX_NEXT;                                                           \
  TVX_OP(hi##d);                                                      \
  {                                                                   \
    const uint16_t ea = EA_ABS();                                     \
    TVX_IO(ea, 3);                                                    \
    const uint8_t val = RD(ea);                                       \
    OP;                                                               \
  }                                                                   \
  TVX_NEXT;                                                           \
  TVX_OP(hi2##1);                                                     \
  {                                                                   \
    const uint16_t base = IZY_BASE();                                 \
    const auto ea = static_cast<uint16_t>(base + y);                  \
    TVX_IO(ea, 2);                                                    \
    cycles += CROSSING(base, ea);                                     \
    const uint8_t val = RD(ea);                                       \
    OP;                                                               \
  }                                                                   \
  TVX_NEXT;                                                           \
  TVX_OP(hi2##5);                                                     \
  {                                                                   \
    const uint8_t val = m[EA_ZPX()];                                  \
    OP;                                                               \
  }                                                                   \
  TVX_NEXT;                                                           \
  TVX_READ_ABSI(hi2##9, y, const uint8_t val = v_; OP)                \
  TVX_READ_ABSI(hi2##d, x, const uint8_t val = v_; OP)

// A read through abs,index, then the statements given: the value read is v_.
#define TVX_READ_ABSI(hex, index, ...)                               \
  TVX_OP(hex);                                                        \
  {                                                                   \
    const uint16_t base = FETCH_WORD();                               \
    const auto ea = static_cast<uint16_t>(base + (index));            \
    TVX_IO(ea, 3);                                                    \
    cycles += CROSSING(base, ea);                                     \
    const uint8_t v_ = RD(ea);                                        \
    __VA_ARGS__;                                                             \
  }                                                                   \
  TVX_NEXT;

// Shifts, rotates, INC and DEC on memory: opcodes hi6, hie, hi26, hi2e.
#define TVX_RMW_GROUP(hi, hi2, FN)                                    \
  TVX_OP(hi##6);                                                      \
  {                                                                   \
    const uint16_t ea = EA_ZP();                                      \
    m[ea] = FN(m[ea]);                                                \
  }                                                                   \
  TVX_NEXT;                                                           \
  TVX_OP(hi##e);                                                      \
  {                                                                   \
    const uint16_t ea = EA_ABS();                                     \
    TVX_IO(ea, 3);                                                    \
    WR(ea, FN(RD(ea)));                                               \
  }                                                                   \
  TVX_NEXT;                                                           \
  TVX_OP(hi2##6);                                                     \
  {                                                                   \
    const uint16_t ea = EA_ZPX();                                     \
    m[ea] = FN(m[ea]);                                                \
  }                                                                   \
  TVX_NEXT;                                                           \
  TVX_OP(hi2##e);                                                     \
  {                                                                   \
    const auto ea = static_cast<uint16_t>(FETCH_WORD() + x);          \
    TVX_IO(ea, 3);                                                    \
    WR(ea, FN(RD(ea)));                                               \
  }                                                                   \
  TVX_NEXT;

// A store or read through an absolute or indirect address of no penalty.
#define TVX_STORE(hex, length, ea_expr, reg) \
  TVX_OP(hex);                               \
  {                                          \
    const uint16_t ea = (ea_expr);           \
    TVX_IO(ea, length);                      \
    WR(ea, reg);                             \
  }                                          \
  TVX_NEXT;
// For instructions with a 16-bit operand and no index; the undo length is fixed at 3 bytes, so an
// indirect form cannot use this macro.
#define TVX_LOAD(hex, ea_expr, STMT) \
  TVX_OP(hex);                       \
  {                                  \
    const uint16_t ea = (ea_expr);   \
    TVX_IO(ea, 3);                   \
    const uint8_t val = RD(ea);      \
    STMT;                            \
  }                                  \
  TVX_NEXT;

// A taken branch to itself (offset -2) is a self loop.
#define TVX_BRANCH(hex, cond)                                         \
  TVX_OP(hex);                                                        \
  {                                                                   \
    const auto offset = static_cast<int8_t>(m[pc++]);                 \
    if (cond) {                                                       \
      const auto target = static_cast<uint16_t>(pc + offset);         \
      if (offset == -2 && options_.stopOnSelfLoop) {                        \
        pc = target;                                                  \
        goto self_loop;                                               \
      }                                                               \
      cycles += 1 + (((pc ^ target) >> 8) & 1);                       \
      pc = target;                                                    \
    }                                                                 \
  }                                                                   \
  TVX_NEXT;

  // The first instruction: its trap handler may have been asked already.
  if (cycles >= cycleLimit_) goto cycle_limit;
  // The limit was tested first, as it is between later instructions, so a run whose cycles are
  // used up does not call the handler once more.
  if (!skipTrap && trapPages_[pc >> 8] != nullptr) goto trap_page;
  TVX_DISPATCH;

  // The first two arguments are hex digits pasted into labels, not variables: this line makes
  // opcodes 01, 05, 09, 0d, 11, 15, 19 and 1d, and the a, b, c, d, e and f in the lines below are
  // digits too. The lines are ORA, AND, EOR, ADC, LDA, CMP and SBC in that order. Row 8 is missing
  // since storing A needs no read and has no immediate form.
  TVX_READ_GROUP(0, 1, a |= val; SET_NZ(a))
  TVX_READ_GROUP(2, 3, a &= val; SET_NZ(a))
  TVX_READ_GROUP(4, 5, a ^= val; SET_NZ(a))
  TVX_READ_GROUP(6, 7, ADC(val))
  TVX_READ_GROUP(a, b, a = val; SET_NZ(a))
  TVX_READ_GROUP(c, d, CMP(a, val))
  TVX_READ_GROUP(e, f, SBC(val))

  // Stores.
  TVX_STORE(81, 2, EA_IZX(), a)
  TVX_STORE(8d, 3, EA_ABS(), a)
  TVX_STORE(91, 2, static_cast<uint16_t>(IZY_BASE() + y), a)
  TVX_STORE(99, 3, static_cast<uint16_t>(FETCH_WORD() + y), a)
  TVX_STORE(9d, 3, static_cast<uint16_t>(FETCH_WORD() + x), a)
  TVX_STORE(8e, 3, EA_ABS(), x)
  TVX_STORE(8c, 3, EA_ABS(), y)
  TVX_OP(85); m[EA_ZP()] = a; TVX_NEXT;
  // Zero-page stores skip the I/O test and write directly, which holds because SetIoPages refuses
  // handlers for pages 0 and 1.
  TVX_OP(95); m[EA_ZPX()] = a; TVX_NEXT;
  TVX_OP(86); m[EA_ZP()] = x; TVX_NEXT;
  // STX is indexed with Y, since X is the register being stored; LDX does the same below.
  TVX_OP(96); m[EA_ZPY()] = x; TVX_NEXT;
  TVX_OP(84); m[EA_ZP()] = y; TVX_NEXT;
  TVX_OP(94); m[EA_ZPX()] = y; TVX_NEXT;

  // LDX, LDY, CPX, CPY, BIT.
  TVX_OP(a2); x = m[pc++]; SET_NZ(x); TVX_NEXT;
  TVX_OP(a6); x = m[EA_ZP()]; SET_NZ(x); TVX_NEXT;
  TVX_OP(b6); x = m[EA_ZPY()]; SET_NZ(x); TVX_NEXT;
  TVX_LOAD(ae, EA_ABS(), x = val; SET_NZ(x))
  TVX_READ_ABSI(be, y, x = v_; SET_NZ(x))
  TVX_OP(a0); y = m[pc++]; SET_NZ(y); TVX_NEXT;
  TVX_OP(a4); y = m[EA_ZP()]; SET_NZ(y); TVX_NEXT;
  TVX_OP(b4); y = m[EA_ZPX()]; SET_NZ(y); TVX_NEXT;
  TVX_LOAD(ac, EA_ABS(), y = val; SET_NZ(y))
  TVX_READ_ABSI(bc, x, y = v_; SET_NZ(y))
  TVX_OP(e0); CMP(x, m[pc++]); TVX_NEXT;
  TVX_OP(e4); CMP(x, m[EA_ZP()]); TVX_NEXT;
  TVX_LOAD(ec, EA_ABS(), CMP(x, val))
  TVX_OP(c0); CMP(y, m[pc++]); TVX_NEXT;
  TVX_OP(c4); CMP(y, m[EA_ZP()]); TVX_NEXT;
  TVX_LOAD(cc, EA_ABS(), CMP(y, val))
  TVX_OP(24);
  {
    const uint8_t val = m[EA_ZP()];
    // The operand is stored whole, since only bit 7 of nf is looked at. With A = $01 and an
    // operand of $c0, N and V are set from the operand's bits 7 and 6, and the AND gives 0, which
    // sets Z. A itself is not changed.
    nf = val;
    v = (val >> 6) & 1;
    zf = a & val;
  }
  TVX_NEXT;
  TVX_LOAD(2c, EA_ABS(), nf = val; v = (val >> 6) & 1; zf = a & val)

  // Read-modify-write.
  TVX_OP(0a); a = ASL(a); TVX_NEXT;
  // The accumulator forms use the same macros as the memory forms that follow, so the flags of
  // both come out alike.
  TVX_OP(2a); a = ROL(a); TVX_NEXT;
  TVX_OP(4a); a = LSR(a); TVX_NEXT;
  TVX_OP(6a); a = ROR(a); TVX_NEXT;
  // Makes opcodes 06, 0e, 16 and 1e. The indexed absolute form adds no page-crossing cycle: its 7
  // base cycles hold whether or not the index crosses a page.
  TVX_RMW_GROUP(0, 1, ASL)
  TVX_RMW_GROUP(2, 3, ROL)
  TVX_RMW_GROUP(4, 5, LSR)
  TVX_RMW_GROUP(6, 7, ROR)
  TVX_RMW_GROUP(c, d, DEC)
  TVX_RMW_GROUP(e, f, INC)

  // Register transfers, increments and flags.
  TVX_OP(aa); x = a; SET_NZ(x); TVX_NEXT;
  TVX_OP(a8); y = a; SET_NZ(y); TVX_NEXT;
  TVX_OP(8a); a = x; SET_NZ(a); TVX_NEXT;
  TVX_OP(98); a = y; SET_NZ(a); TVX_NEXT;
  TVX_OP(ba); x = sp; SET_NZ(x); TVX_NEXT;
  // TXS leaves N and Z alone, whereas TSX above sets them.
  TVX_OP(9a); sp = x; TVX_NEXT;
  // The register is a byte, so $ff steps to $00 and sets Z, while C is left alone. Loops that
  // count with X or Y can therefore keep a carry across the step.
  TVX_OP(e8); SET_NZ(++x); TVX_NEXT;
  TVX_OP(c8); SET_NZ(++y); TVX_NEXT;
  TVX_OP(ca); SET_NZ(--x); TVX_NEXT;
  TVX_OP(88); SET_NZ(--y); TVX_NEXT;
  TVX_OP(18); c = 0; TVX_NEXT;
  TVX_OP(38); c = 1; TVX_NEXT;
  TVX_OP(58); regs.p &= ~kFlagI; TVX_NEXT;
  TVX_OP(78); regs.p |= kFlagI; TVX_NEXT;
  TVX_OP(b8); v = 0; TVX_NEXT;
  // D is changed in regs.p itself, where ADC and SBC look for it; a local copy would have to be
  // written back before each of them.
  TVX_OP(d8); regs.p &= ~kFlagD; TVX_NEXT;
  TVX_OP(f8); regs.p |= kFlagD; TVX_NEXT;
  TVX_OP(ea); TVX_NEXT;

  // Stack.
  TVX_OP(48); PUSH(a); TVX_NEXT;
  TVX_OP(68); a = PULL(); SET_NZ(a); TVX_NEXT;
  // The pushed byte has B and the unused bit set whatever the flags are: with all flags clear it
  // is $30.
  TVX_OP(08); PUSH(PACK() | kFlagB); TVX_NEXT;
  // The macro copies its argument once, so the stack pointer moves by one although the byte is
  // used for several flags. A pulled B bit has no lasting effect, because PACK drops it.
  TVX_OP(28); UNPACK(PULL()); TVX_NEXT;

  // Branches.
  TVX_BRANCH(10, !(nf & 0x80))
  TVX_BRANCH(30, nf & 0x80)
  TVX_BRANCH(50, !v)
  TVX_BRANCH(70, v)
  TVX_BRANCH(90, !c)
  TVX_BRANCH(b0, c)
  TVX_BRANCH(d0, zf != 0)
  TVX_BRANCH(f0, zf == 0)

  // Jumps, calls and returns.
  TVX_OP(4c);
  {
    const uint16_t target = FETCH_WORD();
    // The operand has been read, so pc is 3 past the opcode: for a JMP $c000 at $c000 it is $c003,
    // and the target equals pc - 3. Setting pc back to the jump is what the code at self_loop
    // expects.
    if (target == static_cast<uint16_t>(pc - 3) && options_.stopOnSelfLoop) {
      pc = target;
      goto self_loop;
    }
    pc = target;
  }
  TVX_NEXT;
  TVX_OP(6c);
  {
    // The pointer's high byte is read from the start of the same page
    // when the low byte sits at $xxff.
    const uint16_t ptr = FETCH_WORD();
    // Only the low byte of the pointer is incremented. With a pointer of $10ff, the target's low
    // byte comes from $10ff and its high byte from $1000.
    const auto hiAddr = static_cast<uint16_t>((ptr & 0xff00) | ((ptr + 1) & 0x00ff));
    pc = static_cast<uint16_t>(m[ptr] | m[hiAddr] << 8);
  }
  TVX_NEXT;
  TVX_OP(20);
  {
    const uint16_t target = FETCH_WORD();
    // JSR pushes the address of its own last byte and RTS adds 1 to it: a call at $c000 pushes
    // $c002 and returns to $c003. The high byte is pushed first so that it lies above the low
    // byte.
    const auto ret = static_cast<uint16_t>(pc - 1);
    PUSH(static_cast<uint8_t>(ret >> 8));
    PUSH(static_cast<uint8_t>(ret));
    pc = target;
  }
  TVX_NEXT;
  TVX_OP(60);
  {
    const uint8_t lo = PULL();
    const uint8_t hi = PULL();
    const auto ret = static_cast<uint16_t>(lo | hi << 8);
    // The same test as in ReturnFromTrap, made here on the local stack pointer, after both bytes
    // are pulled. A change to the rule has to be made in both places, or a program would end
    // differently depending on whether its last routine was trapped.
    if (sp == sentinelSp_ && ret == kSentinelAddress) [[unlikely]] {
      sentinelSp_ = -1;
      stopReason_ = StopReason::Returned;
      // pc is one past the opcode here, so this is the address of the RTS itself. It is taken
      // before the next line moves pc on to the return address.
      stopPc_ = static_cast<uint16_t>(pc - 1);
      pc = static_cast<uint16_t>(ret + 1);
      goto leave;
    }
    pc = static_cast<uint16_t>(ret + 1);
  }
  TVX_NEXT;
  TVX_OP(40);
  {
    // The status byte was pushed last, so it comes off first. Unlike RTS, RTI goes to the pulled
    // address without adding 1, and it is not tested against the sentinel.
    UNPACK(PULL());
    const uint8_t lo = PULL();
    const uint8_t hi = PULL();
    pc = static_cast<uint16_t>(lo | hi << 8);
  }
  TVX_NEXT;
  TVX_OP(00);
  {
    if (options_.stopOnBrk) {
      // Takes back the count and the cycles of the BRK and points pc at it again, so the state is
      // that of just before the instruction and stopPc_ names its address.
      --insns;
      cycles -= kCycles[0x00];
      pc = static_cast<uint16_t>(pc - 1);
      stopReason_ = StopReason::Brk;
      stopPc_ = pc;
      goto leave;
    }
    // BRK skips a padding byte: the return address is its address + 2.
    const auto ret = static_cast<uint16_t>(pc + 1);
    PUSH(static_cast<uint8_t>(ret >> 8));
    PUSH(static_cast<uint8_t>(ret));
    PUSH(PACK() | kFlagB);
    regs.p |= kFlagI;
    // The handler's address comes from the vector at $fffe and $ffff. If that page is a trap page
    // or the handler's is, the usual test before the next instruction decides about the target,
    // not this read.
    pc = static_cast<uint16_t>(m[0xfffe] | m[0xffff] << 8);
  }
  TVX_NEXT;

undoc:
  // No cycles are taken back: the dispatch table leads undocumented opcodes straight here, and the
  // base cycles are added only at the op_ labels.
  --insns;
  pc = static_cast<uint16_t>(pc - 1);
  stopReason_ = StopReason::Undocumented;
  stopPc_ = pc;
  goto leave;

self_loop:
  // The looping instruction (at pc) counts as not executed, like a stopping BRK.
  --insns;
  // The jumps to this label come before the taken-branch cycles are added, so the base cycles are
  // all there is to undo. pc must already point at the looping instruction, because its opcode
  // selects the number.
  cycles -= kCycles[m[pc]];
  stopReason_ = StopReason::SelfLoop;
  stopPc_ = pc;
  goto leave;

io_access:
  __attribute__((unused));  // reached in Check mode only
  // The instruction at pc has been undone (TVX_IO): Run() executes it again
  // in Call mode.
  --insns;
  // Registers, flags and memory are as they were before the instruction, and with the count
  // corrected the second attempt is the one that counts.
  exit = Exit::IoAccess;
  goto leave;

trap_page:
  // The test stands before the dispatch, so the instruction at pc has been neither counted nor
  // charged, and the handler finds regs.pc at the address that was reached.
  exit = Exit::TrapPage;
  goto leave;

cycle_limit:
  // Falls through to leave with pc at the next instruction, so a later run with a higher limit
  // goes on without a gap.
  exit = Exit::CycleLimit;

leave:
  regs.pc = pc, regs.a = a, regs.x = x, regs.y = y, regs.sp = sp, regs.p = PACK();
  cycles_ = cycles;
  instructions_ = insns;
  return exit;

#undef TVX_IO
#undef UNPACK
#undef PACK
#undef FETCH_WORD
#undef EA_ZP
#undef EA_ZPX
#undef EA_ZPY
#undef EA_ABS
#undef EA_IZX
#undef IZY_BASE
#undef CROSSING
#undef RD
#undef WR
#undef PUSH
#undef PULL
#undef SET_NZ
#undef ADC
#undef SBC
#undef CMP
#undef ASL
#undef LSR
#undef ROL
#undef ROR
#undef INC
#undef DEC
#undef TVX_NEXT
#undef TVX_DISPATCH
#undef TVX_OP
#undef TVX_READ_ABSI
#undef TVX_READ_GROUP
#undef TVX_RMW_GROUP
#undef TVX_STORE
#undef TVX_LOAD
#undef TVX_BRANCH
}

}  // namespace tvx::sim
