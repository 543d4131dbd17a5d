// compile_bench: times `tevix compile` on a large generated program side by
// side with ACME assembling the result, and reports the compile's peak memory.
//
//   build/compile_bench [--statements N] [--defines N] [--levels N] [--runs N] [--keep DIR]
//
// Target: the compile is no slower than the assembly (ratio <= 1.0).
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

extern char** environ;

namespace {

struct RunStats {
  double seconds = 0;     // wall clock
  double cpuSeconds = 0;  // user + system
  long maxRssKiB = 0;
};

double toSeconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; }

std::string readFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs path with args in the current directory, its output in log files;
// exits the benchmark when the program fails.
RunStats runTimed(const std::string& path, const std::vector<std::string>& args, const std::string& what) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "bench_stdout.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "bench_stderr.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fmt::print(stderr, "{} failed (status {}):\n{}{}\n", what, status, readFile("bench_stdout.log"),
               readFile("bench_stderr.log"));
    std::exit(1);
  }
  return {secs, toSeconds(ru.ru_utime) + toSeconds(ru.ru_stime), ru.ru_maxrss};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int intArg(const char* text, const char* name) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 1 || v > 10000000) {
    fmt::print(stderr, "{}: want a positive number, got \"{}\"\n", name, text);
    std::exit(2);
  }
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  tvx::bench::ProgramShape shape;
  int runs = 5;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) {
      fmt::print(stderr,
                 "usage: compile_bench [--statements N] [--defines N] [--levels N] [--runs N] [--keep DIR]\n");
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--statements") {
      shape.statements = intArg(v, "--statements");
    } else if (a == "--defines") {
      shape.defines = intArg(v, "--defines");
    } else if (a == "--levels") {
      shape.levels = intArg(v, "--levels");
    } else if (a == "--runs") {
      runs = intArg(v, "--runs");
    } else if (a == "--keep") {
      keep = v;
    } else {
      fmt::print(stderr, "unknown argument {}\n", a);
      return 2;
    }
  }

  std::string acme = tvx::FindOnPath("acme");
  if (acme.empty()) {
    fmt::print(stderr, "acme is not on the PATH\n");
    return 1;
  }

  std::string dir = keep;
  if (dir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tevix-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      fmt::print(stderr, "mkdtemp: {}\n", std::strerror(errno));
      return 1;
    }
    dir = tmpl;
  } else {
    std::filesystem::create_directories(dir);
  }
  dir = std::filesystem::absolute(dir).string();
  std::filesystem::current_path(dir);

  tvx::bench::ProgramInfo info = tvx::bench::WriteProgram(dir, shape);
  fmt::print("program: {} statements, {} defines, {} include levels, {} files, {} source lines\n", info.statements,
             shape.defines, shape.levels + 1, info.files, info.sourceLines);

  std::vector<double> compileTimes, acmeTimes, compileCpu, acmeCpu;
  long peakKiB = 0;
  for (int r = 0; r < runs; ++r) {
    RunStats c = runTimed(TEVIX_BINARY, {"compile", "-i", "main.tvx", "-o", "bench.asm"}, "tevix compile");
    compileTimes.push_back(c.seconds);
    compileCpu.push_back(c.cpuSeconds);
    peakKiB = std::max(peakKiB, c.maxRssKiB);
    RunStats a = runTimed(acme, {"-f", "cbm", "-o", "bench.prg", "bench.asm"}, "acme");
    acmeTimes.push_back(a.seconds);
    acmeCpu.push_back(a.cpuSeconds);
  }
  size_t asmLines = 0;
  {
    std::ifstream f("bench.asm");
    std::string line;
    while (std::getline(f, line)) ++asmLines;
  }

  double tc = median(compileTimes), ta = median(acmeTimes);
  double cc = median(compileCpu), ca = median(acmeCpu);
  fmt::print("output: {} assembler lines, {} bytes of program\n", asmLines,
             std::filesystem::file_size("bench.prg"));
  fmt::print("tevix compile: {:.4f} s wall, {:.4f} s cpu (medians of {})\n", tc, cc, runs);
  fmt::print("acme assemble: {:.4f} s wall, {:.4f} s cpu (medians of {})\n", ta, ca, runs);
  fmt::print("ratio compile/assemble: {:.2f} wall, {:.2f} cpu (target <= 1.0: {})\n", tc / ta,
             ca > 0 ? cc / ca : 0.0, tc <= ta ? "met" : "NOT met");
  fmt::print("peak memory of the compile: {:.1f} MiB\n", static_cast<double>(peakKiB) / 1024.0);

  std::filesystem::current_path("/");
  if (keep.empty()) std::filesystem::remove_all(dir);
  return 0;
}
