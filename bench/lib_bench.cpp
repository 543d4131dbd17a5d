// lib_bench: cycles of the standard library's main routines, measured in the
// simulator.
//
// Each case is a program run twice, with and without the measured lines;
// the difference is what those lines cost: the call with its argument
// copying in and out. ROM routines (CHROUT, the string output at $AB1E) are
// served by the simulator in no time, so a routine that prints is measured
// without the ROM's own work. A row reports the worst of its cases, divided
// by the row's units (bytes copied, characters scanned) when it has some.
//
// To add a routine, add a row to Rows(). usage: lib_bench [ROW-NAME-PART]
// (only the rows whose name contains the text). Exit code 1 when a row
// misses its target.
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/run_tvx.h"

namespace {

using tvx::harness::RunTvx;

struct Case {
  std::string label;     // names the case in the report
  std::string setup;     // run in both programs
  std::string measured;  // run only in the second
};

struct Row {
  std::string name;
  std::string program;  // after c64start: includes and declarations
  std::vector<Case> cases;
  double units = 1;            // the cycles are divided by this
  std::string unit = "call";   // what one unit is
  double target = 0;           // cycles per unit at most; 0 for none
};

std::vector<unsigned> WordOperands() {
  return {0, 1, 255, 256, 4660, 0x7fff, 0x8000, 0xaaaa, 0xffff};
}

// Every pair of word operands through one call of a multdivlib entry.
std::vector<Case> OperandPairs(const std::string& call) {
  std::vector<Case> cases;
  for (unsigned a : WordOperands()) {
    for (unsigned b : WordOperands()) {
      cases.push_back({fmt::format("{} by {}", a, b), fmt::format("a = {}\nb = {}\n", a, b), call + "\n"});
    }
  }
  return cases;
}

// Test data placed at `addr` by a deferred ASM block.
std::string DataAt(unsigned addr, const std::string& asmLines) {
  return fmt::format("#PRAGMA _P_ASM_AFTER_VARS 1\nASM\n*= ${:04x}\n{}ENDASM\n#PRAGMA _P_ASM_AFTER_VARS 0\n\n", addr,
                     asmLines);
}

// A heap of 100 blocks of 10 bytes behind each other, every other one freed
// (from the lowest address up, so the highest is first on the free list):
// 50 free blocks of 12 bytes before the rest of the heap on the list.
std::string FragmentedHeap() {
  std::string s = "lib_mem_init\n";
  for (int k = 0; k < 100; ++k) s += "lib_mem_malloc(10, p)\n";
  for (int k = 0; k < 100; k += 2) s += fmt::format("lib_mem_free(${:04x})\n", 0x5002 + 12 * k);
  return s;
}

// Every start offset within a group of four and a page crossing.
std::vector<Case> StrlenCases() {
  std::vector<Case> cases;
  for (unsigned at : {0x4000u, 0x4101u, 0x4202u, 0x4303u, 0x44f0u}) {
    cases.push_back({fmt::format("200 chars at ${:04x}", at), DataAt(at, "\t!fill 200, $41\n\t!8 0\n"),
                     fmt::format("lib_string_strlen(${:04x}, n)\n", at)});
  }
  return cases;
}

std::vector<Row> Rows() {
  const std::string multdiv = "#INCLUDE <multdivlib.tvx>\nWORD a\nWORD b\nWORD hi\n";
  const std::string decout = "#INCLUDE <cbmiolib.tvx>\n#INCLUDE <decoutlib.tvx>\nWORD w\nBYTE v\n";
  const std::string heap = "#INCLUDE <memlib.tvx>\nWORD p\n";
  return {
      {"lib_multdiv_mult", multdiv, OperandPairs("lib_multdiv_mult(a, b)"), 1, "call", 650},
      {"lib_multdiv_mult32", multdiv, OperandPairs("lib_multdiv_mult32(a, b, hi)"), 1, "call", 650},
      {"lib_multdiv_div", multdiv, OperandPairs("lib_multdiv_div(a, b)"), 1, "call", 800},
      {"lib_multdiv_divmod", multdiv, OperandPairs("lib_multdiv_divmod(a, b, hi)"), 1, "call", 800},
      {"lib_decout_decoutw", decout, {{"65535", "w = 65535\n", "lib_decout_decoutw(w)\n"}}, 1, "call", 1500},
      {"lib_decout_decoutb", decout, {{"255", "v = 255\n", "lib_decout_decoutb(v)\n"}}, 1, "call", 0},
      {"lib_string_memcpy", "#INCLUDE <string.tvx>\n",
       {{"4096 bytes, aligned", "", "lib_string_memcpy($4000, $6000, 4096)\n"},
        {"4096 bytes, $xxFF source", "", "lib_string_memcpy($40ff, $6001, 4096)\n"}},
       4096, "byte", 17},
      {"lib_string_strlen", "#INCLUDE <string.tvx>\nWORD n\n", StrlenCases(), 200, "char", 12},
      {"lib_mem_malloc+free, 1st fits", heap,
       {{"50 free blocks", FragmentedHeap(), "lib_mem_malloc(10, p)\nlib_mem_free(p)\n"}}, 1, "pair", 0},
      {"lib_mem_malloc+free, 51st fits", heap,
       {{"50 free blocks", FragmentedHeap(), "lib_mem_malloc(20, p)\nlib_mem_free(p)\n"}}, 1, "pair", 0},
      {"lib_mem_defrag", heap, {{"100 blocks, 50 free", FragmentedHeap(), "lib_mem_defrag\n"}}, 1, "call", 0},
  };
}

// Cycles of a whole program run, or -1 (with the reason on stderr).
long long Cycles(const std::string& source) {
  auto r = RunTvx(source);
  if (!r.ok()) {
    if (r.compiled) {
      std::fprintf(stderr, "%s\n", r.Describe().c_str());
    } else {
      std::fprintf(stderr, "%s\n%s", r.compileError.c_str(), r.compilerStderr.c_str());
    }
    return -1;
  }
  return static_cast<long long>(r.cycles);
}

}  // namespace

int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  bool missed = false;
  fmt::print("{:<28} {:>10} {:>10}  {:<10} {}\n", "routine", "cycles", "target", "per", "worst case");
  for (const Row& row : Rows()) {
    if (!only.empty() && row.name.find(only) == std::string::npos) continue;
    long long worst = -1;
    std::string worstLabel;
    for (const Case& c : row.cases) {
      std::string base = "#INCLUDE <c64start.tvx>\n" + row.program + c.setup;
      long long without = Cycles(base), with = Cycles(base + c.measured);
      if (without < 0 || with < 0) {
        fmt::print(stderr, "lib_bench: {} ({}) did not run\n", row.name, c.label);
        return 2;
      }
      if (with - without > worst) worst = with - without, worstLabel = c.label;
    }
    double perUnit = static_cast<double>(worst) / row.units;
    bool ok = row.target == 0 || perUnit <= row.target;
    missed = missed || !ok;
    std::string target = row.target == 0 ? "-" : fmt::format("{:.0f}", row.target);
    fmt::print("{:<28} {:>10.1f} {:>10}  {:<10} {:<24} {}\n", row.name, perUnit, target, row.unit, worstLabel,
               row.target == 0 ? "" : ok ? "ok" : "MISSED");
    std::fflush(stdout);
  }
  return missed ? 1 : 0;
}
