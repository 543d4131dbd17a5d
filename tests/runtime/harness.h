// Runtime test harness: assembles 6502 source with ACME, runs the program in
// the C64 mode of the simulator (as tevix-run does) and hands back what it
// printed, the memory it left behind, its cycles and how it stopped.
//
//   RunResult r = RunAsm(source);
//   ASSERT_TRUE(r.ok()) << r;
//   EXPECT_EQ(r.output, "HELLO\n");
//   EXPECT_EQ(r.PeekSymbol("counter"), 3);
//
// The source is assembled as `acme -f cbm -l symbols.txt -o out.prg in.asm`
// in a fresh temporary directory, so files the source writes itself (a
// symbol list named with !sl, say) stay out of the way.
#pragma once

#include "sim/cpu.h"
#include "sim/memory.h"
#include "sim/runner.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tvx::harness {

struct RunOptions {
  std::string input;  // for CHRIN/GETIN; a line feed reads as RETURN (13)
  uint64_t maxCycles = sim::kDefaultMaxCycles;
  std::vector<std::string> acmeFlags;  // extra flags, e.g. {"-I", "/some/dir"}
  bool keepFiles = false;              // keep the temporary directory (see RunResult::workDir)
  sim::SdCard* card = nullptr;          // in the MMC64's slot; null for an empty slot
};

struct RunResult {
  // False when the program could not be assembled or loaded (error says why):
  // ACME failed or could not be started, or the image is not a valid program.
  bool loaded = false;
  std::string assemblerLog;  // everything ACME printed, warnings included

  // The run (meaningful when loaded).
  sim::StopReason stop = sim::StopReason::Running;
  std::string error;       // why it was not loaded or why the run stopped; empty when it returned
  std::string output;      // printed text, PETSCII 13 as a line feed
  std::string rawOutput;  // printed bytes as they were
  uint64_t cycles = 0;
  uint64_t instructions = 0;
  uint16_t loadAddress = 0;
  uint16_t startAddress = 0;
  uint64_t mmc64Overruns = 0;  // $df10 accesses while a transfer was running
  sim::Registers regs;
  std::shared_ptr<const sim::Memory> memory;  // all 64 KiB after the run
  std::map<std::string, long long> symbols;   // ACME's global symbols (RunAsm only)
  std::string workDir;                       // set when RunOptions::keepFiles

  // Loaded and returned from its top level with RTS.
  bool ok() const { return loaded && stop == sim::StopReason::Returned; }

  uint8_t Peek(uint16_t addr) const;
  uint16_t PeekWord(uint16_t addr) const;  // little endian
  std::vector<uint8_t> PeekBytes(uint16_t addr, size_t len) const;

  // The value of an ACME symbol; nothing when there is no such symbol.
  std::optional<long long> Symbol(const std::string& name) const;
  // The byte / word at the address of a symbol (a variable's label). A missing
  // symbol is reported as a test failure and reads as 0.
  uint8_t PeekSymbol(const std::string& name) const;
  uint16_t PeekWordSymbol(const std::string& name) const;

  // One line for failure messages: how the run ended, error, cycles, output.
  std::string Describe() const;
};

std::ostream& operator<<(std::ostream& os, const RunResult& r);

// Assembles asmText with ACME and runs the program.
RunResult RunAsm(const std::string& asmText, const RunOptions& options = {});

// Runs a program image (load address + bytes), or a .prg file.
RunResult RunPrg(const std::vector<uint8_t>& image, const RunOptions& options = {});
RunResult RunPrgFile(const std::string& path, const RunOptions& options = {});

// ACME's symbol list ("\tname\t= $813\t; ?" lines) as name -> value; lines
// with non-integer values are skipped.
std::map<std::string, long long> ParseSymbolList(const std::string& text);

}  // namespace tvx::harness
