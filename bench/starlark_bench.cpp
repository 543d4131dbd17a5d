// Runs script files with the interpreter as the compiler configures it (math
// predeclared, set available) but without a step limit, and reports the
// time each run takes.
//
//   starlark_bench [--check EXPECTED] [--repeat N] [--steps N] SCRIPT
//
// The script's printed output goes to standard output, unless --check is
// given: then it is compared with the file EXPECTED and the exit code tells
// whether they match. Timings go to standard error.
#include "starlark/starlark.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

int Usage() {
  std::cerr << "usage: starlark_bench [--check EXPECTED] [--repeat N] [--steps N] SCRIPT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string checkPath, scriptPath;
  int repeat = 1;
  long long steps = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--check" && i + 1 < argc) {
      checkPath = argv[++i];
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
    } else if (a == "--steps" && i + 1 < argc) {
      steps = std::atoll(argv[++i]);
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      scriptPath = a;
    }
  }
  if (scriptPath.empty() || repeat < 1) return Usage();
  std::string source;
  if (!ReadFile(scriptPath, &source)) {
    std::cerr << "cannot read " << scriptPath << "\n";
    return 2;
  }
  starlark::Options opts;
  opts.maxSteps = steps;
  starlark::NamedValues predeclared = {{"math", starlark::MathModule()}};
  std::string output;
  starlark::PrintFn print = [&output](std::string_view msg) {
    output.append(msg);
    output += '\n';
  };
  int status = 0;
  for (int r = 0; r < repeat; ++r) {
    output.clear();
    auto start = std::chrono::steady_clock::now();
    starlark::ExecResult res = starlark::ExecFile(scriptPath, source, predeclared, print, opts);
    auto end = std::chrono::steady_clock::now();
    double secs = std::chrono::duration<double>(end - start).count();
    std::cerr << scriptPath << ": " << secs << " s\n";
    if (!res.ok) {
      std::cerr << res.error << "\n";
      return 1;
    }
  }
  if (!checkPath.empty()) {
    std::string expected;
    if (!ReadFile(checkPath, &expected)) {
      std::cerr << "cannot read " << checkPath << "\n";
      return 2;
    }
    if (output != expected) {
      std::cerr << "output differs from " << checkPath << "\n--- got:\n" << output << "--- want:\n" << expected;
      status = 1;
    }
  } else {
    std::cout << output;
  }
  return status;
}
