// An NMOS 6502 interpreter: every documented instruction with exact flags,
// NMOS decimal mode, the JMP ($xxff) page wrap and cycle counts including the
// page-crossing and taken-branch penalties.
//
// Run() executes until something stops it: the cycle limit, an undocumented
// opcode, a BRK (when asked), a jump or branch to itself (when asked), the
// return through the sentinel frame pushed by PushReturnSentinel(), or a trap
// handler. Trap handlers are called whenever the program counter lands on a
// page marked with SetTrapPages(); the C64 mode (c64.h) uses them for the ROM.
//
// Pages marked with SetIoPages() are I/O: data reads and writes there go to an
// IoHandler instead of memory (the MMC64 cartridge in mmc64.h uses this). Only
// the absolute and indirect addressing modes can reach them; zero page and
// stack accesses, and instruction fetches, always use plain memory.
#pragma once

#include "sim/memory.h"

#include <array>
#include <cstdint>
#include <string>

namespace tvx::sim {

// Status register bits.
inline constexpr uint8_t kFlagC = 0x01;
inline constexpr uint8_t kFlagZ = 0x02;
inline constexpr uint8_t kFlagI = 0x04;
inline constexpr uint8_t kFlagD = 0x08;
inline constexpr uint8_t kFlagB = 0x10;
inline constexpr uint8_t kFlagU = 0x20;  // always reads as 1
inline constexpr uint8_t kFlagV = 0x40;
inline constexpr uint8_t kFlagN = 0x80;

struct Registers {
  uint16_t pc = 0;
  uint8_t a = 0;
  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t sp = 0xff;
  uint8_t p = kFlagU | kFlagI;
};

enum class StopReason {
  Running,       // Run() has not stopped yet
  Returned,      // RTS popped the sentinel return address
  CycleLimit,    // the cycle limit was reached
  Brk,           // BRK executed while stopOnBrk is set
  Undocumented,  // an undocumented opcode was fetched
  SelfLoop,      // a JMP or taken branch to its own address (stopOnSelfLoop)
  Trap,          // a trap handler stopped the run (see stopMessage)
};

// Name of a stop reason for messages and test output ("returned", "BRK", ...).
const char* StopReasonName(StopReason reason);

class Cpu;

// What a trap handler wants done at the trapped program counter.
enum class TrapAction {
  Execute,  // not a trap after all: execute the instruction at PC
  Return,   // the routine is done: return to the caller as RTS does
  Stop,     // stop the run; the handler has called Cpu::StopByTrap
};

class TrapHandler {
 public:
  virtual ~TrapHandler() = default;
  // Called before the instruction at cpu.regs.pc on a trap page is fetched.
  // Registers in cpu.regs and memory may be read and changed.
  virtual TrapAction OnTrap(Cpu& cpu) = 0;
};

// Serves data reads and writes on I/O pages. cycle is the CPU's cycle count
// at the end of the accessing instruction, the moment the access happens for
// the loads and stores of the 6502. A read-modify-write instruction reads once
// and writes once.
class IoHandler {
 public:
  virtual ~IoHandler() = default;
  virtual uint8_t IoRead(uint16_t addr, uint64_t cycle) = 0;
  virtual void IoWrite(uint16_t addr, uint8_t value, uint64_t cycle) = 0;
};

struct CpuOptions {
  bool stopOnBrk = false;        // else BRK runs through the IRQ vector
  bool stopOnSelfLoop = false;  // stop at "jmp *" and branches to themselves
};

class Cpu {
 public:
  explicit Cpu(Memory& memory, CpuOptions options = {});

  Registers regs;

  Memory& GetMemory() { return mem_; }
  const CpuOptions& Options() const { return options_; }

  // Marks pages first..last (high bytes of the address) as trap pages served by
  // handler; pass nullptr to clear them.
  void SetTrapPages(uint8_t first, uint8_t last, TrapHandler* handler);

  // Marks pages first..last as I/O pages served by handler; pass nullptr to
  // clear them. Pages 0 and 1 (zero page and stack) cannot be I/O pages.
  void SetIoPages(uint8_t first, uint8_t last, IoHandler* handler);

  // Pushes a return address that stops the run with StopReason::Returned when
  // an RTS pops it at this stack depth.
  void PushReturnSentinel();

  // Runs until a stop condition holds or Cycles() reaches maxCycles (a total,
  // not an increment). An instruction that starts below the limit completes.
  StopReason Run(uint64_t maxCycles);

  // For trap handlers: stop the run with StopReason::Trap and a message.
  void StopByTrap(std::string message);

  // Pushes/pulls one byte on the stack page.
  void Push(uint8_t value);
  uint8_t Pull();

  uint64_t Cycles() const { return cycles_; }
  uint64_t Instructions() const { return instructions_; }
  StopReason GetStopReason() const { return stopReason_; }
  // Why the run stopped, in words: "undocumented opcode $02 at $c000", ...
  const std::string& StopMessage() const { return stopMessage_; }
  // Address of the instruction (or trapped call) where the run stopped.
  uint16_t StopPc() const { return stopPc_; }

  static constexpr uint16_t kSentinelAddress = 0xfffe;  // as pushed; RTS would go to $ffff

 private:
  // How the interpreter loop treats data accesses through absolute and
  // indirect addresses: Plain when there are no I/O pages; Check hands an
  // access to an I/O page back to Run() before the instruction has changed
  // anything, and Run() then executes that one instruction in Call mode,
  // which calls the handlers. The loop of the first two modes calls no
  // function, so the compiler keeps the whole CPU state in machine registers.
  enum class Access { Plain, Check, Call };
  // Why the loop returned to Run().
  enum class Exit { Stopped, CycleLimit, TrapPage, IoAccess };

  // Executes instructions until Cycles() reaches maxCycles or something
  // needs Run(); skipTrap executes the first instruction without consulting
  // its trap handler (which has already been asked).
  template <Access kAccess>
  Exit Interpret(uint64_t maxCycles, bool skipTrap);
  // Returns as RTS does from a trapped call; true when that popped the sentinel.
  bool ReturnFromTrap();

  Memory& mem_;
  CpuOptions options_;
  std::array<TrapHandler*, 256> trapPages_{};
  std::array<IoHandler*, 256> ioPages_{};
  bool hasIo_ = false;
  int sentinelSp_ = -1;  // SP after the sentinel is popped; -1 when none is pushed
  uint64_t cycles_ = 0;
  uint64_t cycleLimit_ = 0;  // of the running Interpret()
  uint64_t instructions_ = 0;
  StopReason stopReason_ = StopReason::Running;
  std::string stopMessage_;
  uint16_t stopPc_ = 0;
};

}  // namespace tvx::sim
