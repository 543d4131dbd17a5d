// compile_bench: the cost of `tevix compile` measured as whole processes,
// start-up included.
//
//   build/compile_bench [--statements N]... [--lines N] [--runs N] [--keep DIR]
//                       [--defines N] [--levels N] [--only acme|scaling]
//                       [--against PATH]
//
// 1. Against ACME: for each --statements N (default 6000 and 10000) a
//    generated program is compiled by tevix and its output assembled by ACME,
//    in turn, --runs times after one warm-up pair. Printed are the medians of
//    CPU time (user + system), wall time, page faults and peak memory of both
//    programs, and the median of the pairwise CPU-time ratios.
//    Target: the compile takes at most half of ACME's time (ratio <= 0.5).
//    With --against PATH, another build of tevix (say, one linked without
//    some speed-up) compiles the same program in the same rounds, taking
//    turns at going first, and the median of its pairwise CPU-time ratios
//    to this build's is printed too: a paired comparison of two builds.
// 2. Scaling: a program of --lines lines (default 100000; many modules with
//    functions, defines, includes, comments and SCRIPT blocks) and one of a
//    tenth of that size are compiled (not assembled), in turn. Printed is the
//    CPU time per source line of both and their ratio.
//    Targets: the large program costs at most 1.3 times per line what the
//    small one costs, and its compile's peak memory stays under 64 MiB.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_program.h"
#include "driver/process.h"
#include "large_program.h"

extern char** environ;

namespace {

constexpr double kTargetRatio = 0.5;
constexpr double kTargetGrowth = 1.3;
constexpr double kTargetPeakMiB = 64;

struct RunStats {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds
  long faults = 0;  // minor + major page faults
  long peakKiB = 0;
};

double ToSeconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; }

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A finished run: its wait status and what it used.
struct Run {
  int status = 0;
  RunStats stats;
};

// Runs path with args in the current directory, its standard output and
// error in the given files (opened with openFlags), and waits for it.
Run SpawnAndWait(const std::string& path, const std::vector<std::string>& args, const char* out, const char* err,
                 int openFlags) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out, openFlags, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err, openFlags, 0644);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    fmt::print(stderr, "cannot start {}: {}\n", path, std::strerror(rc));
    std::exit(1);
  }
  int status = 0;
  struct rusage ru {};
  while (wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) break;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {status, {wall, ToSeconds(ru.ru_utime) + ToSeconds(ru.ru_stime), ru.ru_minflt + ru.ru_majflt, ru.ru_maxrss}};
}

// Runs path with args in the current directory, timed, its output going to
// /dev/null: a log file emptied and written again by every run would add
// ext4's flush of a truncated file at its close, a cost of the benchmark's
// bookkeeping charged to whichever program prints. When the program fails,
// it runs again with its output in log files, which are shown, and the
// benchmark ends.
RunStats RunTimed(const std::string& path, const std::vector<std::string>& args, const std::string& what) {
  Run r = SpawnAndWait(path, args, "/dev/null", "/dev/null", O_WRONLY);
  if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
    SpawnAndWait(path, args, "bench_stdout.log", "bench_stderr.log", O_WRONLY | O_CREAT | O_TRUNC);
    fmt::print(stderr, "{} failed (status {}):\n{}{}\n", what, r.status, ReadFile("bench_stdout.log"),
               ReadFile("bench_stderr.log"));
    std::exit(1);
  }
  return r.stats;
}

template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The runs of one program: medians of each figure.
struct Series {
  std::vector<RunStats> runs;
  void Add(const RunStats& r) { runs.push_back(r); }
  template <typename F>
  auto Med(F field) const {
    std::vector<decltype(field(runs[0]))> v;
    for (const auto& r : runs) v.push_back(field(r));
    return Median(v);
  }
  double Cpu() const { return Med([](const RunStats& r) { return r.cpu; }); }
  double Wall() const { return Med([](const RunStats& r) { return r.wall; }); }
  long Faults() const { return Med([](const RunStats& r) { return r.faults; }); }
  long PeakKiB() const { return Med([](const RunStats& r) { return r.peakKiB; }); }
};

void PrintRow(const char* name, const Series& s) {
  fmt::print("  {:<15} {:>8.2f} {:>9.2f} {:>12} {:>10.1f}\n", name, s.Cpu() * 1e3, s.Wall() * 1e3, s.Faults(),
             static_cast<double>(s.PeakKiB()) / 1024.0);
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

int IntArg(const char* text, const char* name) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 1 || v > 10000000) {
    fmt::print(stderr, "{}: want a positive number, got \"{}\"\n", name, text);
    std::exit(2);
  }
  return static_cast<int>(v);
}

size_t CountLines(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  size_t n = 0;
  while (std::getline(f, line)) ++n;
  return n;
}

// Makes (and enters) a fresh directory below base.
std::string EnterDir(const std::string& base, const std::string& name) {
  std::string dir = base + "/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  return dir;
}

void CompareWithAcme(const std::string& base, const std::string& acme, const std::string& against,
                     tvx::bench::ProgramShape shape, int runs) {
  std::string dir = EnterDir(base, fmt::format("acme{}", shape.statements));
  tvx::bench::ProgramInfo info = tvx::bench::WriteProgram(dir, shape);
  const std::vector<std::string> compileArgs{"compile", "-i", "main.tvx", "-o", "bench.asm"};
  const std::vector<std::string> acmeArgs{"-f", "cbm", "-o", "bench.prg", "bench.asm"};
  RunTimed(TEVIX_BINARY, compileArgs, "tevix compile");  // warm-up pair
  RunTimed(acme, acmeArgs, "acme");
  if (!against.empty()) RunTimed(against, compileArgs, "other tevix compile");
  Series compile, assemble, other;
  std::vector<double> ratios, otherRatios;
  for (int r = 0; r < runs; ++r) {
    RunStats o;
    if (!against.empty() && r % 2 == 1) o = RunTimed(against, compileArgs, "other tevix compile");
    RunStats c = RunTimed(TEVIX_BINARY, compileArgs, "tevix compile");
    if (!against.empty() && r % 2 == 0) o = RunTimed(against, compileArgs, "other tevix compile");
    RunStats a = RunTimed(acme, acmeArgs, "acme");
    compile.Add(c);
    assemble.Add(a);
    ratios.push_back(a.cpu > 0 ? c.cpu / a.cpu : 0.0);
    if (!against.empty()) {
      other.Add(o);
      otherRatios.push_back(c.cpu > 0 ? o.cpu / c.cpu : 0.0);
    }
  }
  double ratio = Median(ratios);
  fmt::print("program: {} statements, {} defines, {} include levels, {} files, {} source lines\n", info.statements,
             shape.defines, shape.levels + 1, info.files, info.sourceLines);
  fmt::print("output: {} assembler lines, {} bytes of program\n", CountLines("bench.asm"),
             std::filesystem::file_size("bench.prg"));
  fmt::print("  {:<15} {:>8} {:>9} {:>12} {:>10}   (medians of {} runs)\n", "", "cpu ms", "wall ms", "page faults",
             "peak MiB", runs);
  PrintRow("tevix compile", compile);
  PrintRow("acme assemble", assemble);
  if (!against.empty()) PrintRow("other compile", other);
  fmt::print("ratio compile/assemble, cpu: {:.2f} (median of pairs; target <= {}: {})\n\n", ratio, kTargetRatio,
             Verdict(ratio <= kTargetRatio));
  if (!against.empty()) {
    fmt::print("ratio other/this compile, cpu: {:.3f} (median of pairs; other: {})\n\n", Median(otherRatios),
               against);
  }
}

void CheckScaling(const std::string& base, int lines, int runs) {
  struct Program {
    std::string dir;
    tvx::bench::ProgramInfo info;
    Series compile;
  };
  std::vector<Program> programs;
  for (int n : {lines / 10, lines}) {
    std::string dir = EnterDir(base, fmt::format("lines{}", n));
    programs.push_back({dir, tvx::bench::WriteLargeProgram(dir, n), {}});
  }
  const std::vector<std::string> args{"compile", "-i", "main.tvx", "-o", "bench.asm"};
  for (int r = -1; r < runs; ++r) {  // run -1 is the warm-up
    for (auto& p : programs) {
      std::filesystem::current_path(p.dir);
      RunStats s = RunTimed(TEVIX_BINARY, args, "tevix compile");
      if (r >= 0) p.compile.Add(s);
    }
  }
  fmt::print("cost per source line, compile only (medians of {} runs):\n", runs);
  std::vector<double> perLine;
  for (auto& p : programs) {
    std::filesystem::current_path(p.dir);
    double us = p.compile.Cpu() * 1e6 / p.info.sourceLines;
    perLine.push_back(us);
    fmt::print("  {:>7} source lines in {:>3} files: {:>8.2f} ms cpu, {:.3f} us per line, {} page faults, "
               "peak {:.1f} MiB, {} assembler lines\n",
               p.info.sourceLines, p.info.files, p.compile.Cpu() * 1e3, us, p.compile.Faults(),
               static_cast<double>(p.compile.PeakKiB()) / 1024.0, CountLines("bench.asm"));
  }
  double growth = perLine[1] / perLine[0];
  double peak = static_cast<double>(programs[1].compile.PeakKiB()) / 1024.0;
  fmt::print("growth of the cost per line: {:.2f} (target <= {}: {})\n", growth, kTargetGrowth,
             Verdict(growth <= kTargetGrowth));
  fmt::print("peak memory of the large compile: {:.1f} MiB (target < {} MiB: {})\n", peak, kTargetPeakMiB,
             Verdict(peak < kTargetPeakMiB));
}

void Usage() {
  fmt::print(stderr,
             "usage: compile_bench [--statements N]... [--lines N] [--runs N] [--keep DIR] [--defines N] "
             "[--levels N] [--only acme|scaling] [--against PATH]\n");
}

}  // namespace

int main(int argc, char** argv) {
  tvx::bench::ProgramShape shape;
  std::vector<int> statements;
  int lines = 100000;
  int runs = 11;
  std::string keep, only, against;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--statements") {
      statements.push_back(IntArg(v, "--statements"));
    } else if (a == "--lines") {
      lines = std::max(IntArg(v, "--lines"), 1000);
    } else if (a == "--defines") {
      shape.defines = IntArg(v, "--defines");
    } else if (a == "--levels") {
      shape.levels = IntArg(v, "--levels");
    } else if (a == "--runs") {
      runs = IntArg(v, "--runs");
    } else if (a == "--against") {
      against = std::filesystem::absolute(v).string();
    } else if (a == "--keep") {
      keep = v;
    } else if (a == "--only" && (std::string(v) == "acme" || std::string(v) == "scaling")) {
      only = v;
    } else {
      Usage();
      return 2;
    }
  }
  if (statements.empty()) statements = {6000, 10000};

  std::string acme = tvx::FindOnPath("acme");
  if (acme.empty() && only != "scaling") {
    fmt::print(stderr, "acme is not on the PATH\n");
    return 1;
  }

  std::string base = keep;
  if (base.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tevix-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      fmt::print(stderr, "mkdtemp: {}\n", std::strerror(errno));
      return 1;
    }
    base = tmpl;
  } else {
    std::filesystem::create_directories(base);
  }
  base = std::filesystem::absolute(base).string();

  if (only != "scaling") {
    for (int n : statements) {
      shape.statements = n;
      CompareWithAcme(base, acme, against, shape, runs);
    }
  }
  if (only != "acme") CheckScaling(base, lines, runs);

  std::filesystem::current_path("/");
  if (keep.empty()) std::filesystem::remove_all(base);
  return 0;
}
