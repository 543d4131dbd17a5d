// The profiler of tevix-run --profile: runs a program one instruction at a
// time and counts cycles and instructions per source line and per FUNC,
// exclusive and inclusive of the FUNCs it calls. Calls are followed through
// JSR and the stack pointer: a frame ends when the stack pointer rises back
// to where it was before its JSR, so an RTS, a ROM routine's return and code
// that drops return addresses from the stack all end it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "debug/debug_info.h"
#include "sim/machine.h"

namespace tvx::debug {

struct Cost {
  uint64_t cycles = 0;
  uint64_t instructions = 0;
  void Add(uint64_t c, uint64_t i) { cycles += c, instructions += i; }
};

class Profiler {
 public:
  explicit Profiler(const DebugInfo& info);

  // Executes one step of the machine and books its cost.
  sim::StopReason Step(sim::C64Machine& machine);
  // Steps until the program stops; returns why.
  sim::StopReason Run(sim::C64Machine& machine);

  // The text report: the top source lines and every FUNC that ran.
  std::string Report(size_t topLines = 10) const;
  // The profile in callgrind's format; command names the program.
  std::string Callgrind(const std::string& command) const;

  const Cost& Total() const { return total_; }

  struct FunctionCost {
    std::string name;  // a FUNC, "(top level)" or the address of other called code ("$ffd2")
    Cost exclusive;
    Cost inclusive;
    uint64_t calls = 0;
  };
  std::vector<FunctionCost> Functions() const;
  // Cycles per source line ("file:line"); code without one counts for the
  // line that went there.
  std::map<std::string, uint64_t> LineCycles() const;

 private:
  struct Frame {
    int fn;
    int site;      // line key of the call
    int spBefore;  // the stack pointer before the JSR
    Cost atCall;   // total_ right after the JSR
  };
  struct Place {
    std::string file;
    int line;
    std::string text;
  };

  int FunctionFor(uint16_t entry);
  int LineKey(uint16_t pc);
  void PopTo(int sp);

  const DebugInfo& info_;
  std::vector<std::string> fnNames_;  // 0 is the top level
  std::vector<std::string> fnFiles_;  // a FUNC's file, "" when unknown
  std::map<uint16_t, int> fnByEntry_;
  std::vector<Place> places_;  // line keys index this
  std::map<std::pair<std::string, int>, int> placeIndex_;
  std::vector<int> pcLine_;  // per address: line key, -1 none, -2 not looked up
  std::vector<Frame> frames_;
  std::vector<int> active_;                   // per FUNC: frames on the stack
  std::map<std::pair<int, int>, Cost> self_;  // (fn, line key)
  std::vector<Cost> exclusive_, inclusive_;
  std::vector<uint64_t> calls_;
  struct Edge {
    uint64_t count = 0;
    Cost cost;
  };
  std::map<std::tuple<int, int, int>, Edge> edges_;  // (caller, line key of the call, callee)
  Cost total_;
  int lastLine_ = -1;  // the line key of the last step
};

}  // namespace tvx::debug
