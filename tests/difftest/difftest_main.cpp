// tevix-difftest --show SEED prints the program of SEED.
// tevix-difftest SEED COUNT: generates COUNT programs from SEED on, runs each
// compiled without and with -O and compares what it leaves with the
// reference evaluator. A failing program is shrunk and printed with its
// differences; the exit code is 1 when any program failed.
#include <cstdlib>
#include <iostream>
#include <string>

#include "difftest/check.h"

int main(int argc, char** argv) {
  using namespace tvx::difftest;
  if (argc == 3 && std::string(argv[1]) == "--show") {
    std::cout << ToSource(Generate(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10))));
    return 0;
  }
  if (argc != 3) {
    std::cerr << "usage: tevix-difftest SEED COUNT | --show SEED\n";
    return 2;
  }
  const auto first = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const long count = std::strtol(argv[2], nullptr, 10);
  int failures = 0;
  for (long k = 0; k < count; ++k) {
    const uint32_t seed = first + static_cast<uint32_t>(k);
    Program p = Generate(seed);
    for (bool optimize : {false, true}) {
      Verdict v = Check(p, optimize);
      if (v.ok) continue;
      ++failures;
      Program small = Shrink(p, optimize);
      std::cout << "seed " << seed << (optimize ? " with -O" : " without -O") << " fails:\n"
                << v.why << (v.why.empty() || v.why.back() != '\n' ? "\n" : "") << "shrunk to:\n"
                << ToSource(small) << "which gives:\n"
                << Check(small, optimize).why << "\n";
      break;
    }
    if ((k + 1) % 100 == 0) std::cerr << (k + 1) << " programs, " << failures << " failing\n";
  }
  std::cout << count << " programs from seed " << first << ": " << failures << " failing\n";
  return failures == 0 ? 0 : 1;
}
