// lsp_bench: the language server on the benchmark program of compile_bench
// (10,000 statements by default): the time from a didChange of its main
// file to the published diagnostics, and the resident memory over 1,000
// edits.
//
//   build/lsp_bench [--statements N] [--edits N]
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench_program.h"
#include "lsp/server.h"
#include "lsp/uri.h"

namespace {

using Json = nlohmann::json;

// The process's CPU time in milliseconds: on a busy machine the wall time
// also counts the time other processes had the CPU.
double CpuMs() {
  // This clock adds up the time of all threads in the process, so the figure can exceed the wall
  // time when work runs in parallel.
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Scans the kernel's status text for the VmRSS line and reads the number after the six-character
// label; strtol skips the padding and stops at the unit. The result is 0 if the file or the line
// is missing.
long ResidentKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Accepts only a whole decimal number from 1 to 1000000 and otherwise ends the process with code
// 2, so "10k" is refused because parsing stops at the k. The lower bound also guarantees at least
// one edit, which the percentile code needs.
int Number(const char* name, const char* text) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 1 || v > 1000000) {
    fmt::print(stderr, "{}: want a positive number, got \"{}\"\n", name, text);
    std::exit(2);
  }
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  tvx::bench::ProgramShape shape;
  shape.statements = 10000;
  int edits = 1000;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given last, without its value, fails this test and ends in the usage message.
    if (a == "--statements" && i + 1 < argc) {
      shape.statements = Number("--statements", argv[++i]);
    } else if (a == "--edits" && i + 1 < argc) {
      edits = Number("--edits", argv[++i]);
    } else {
      fmt::print(stderr, "usage: lsp_bench [--statements N] [--edits N]\n");
      return 2;
    }
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "tevix-lsp-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on tmpl is the name of the real directory.
  if (mkdtemp(tmpl.data()) == nullptr) {
    fmt::print(stderr, "mkdtemp: {}\n", std::strerror(errno));
    return 1;
  }
  tvx::bench::ProgramInfo info = tvx::bench::WriteProgram(tmpl, shape);
  std::ifstream in(info.mainFile);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  const std::string uri = tvx::lsp::PathToUri(info.mainFile);

  // The server's callback holds references to both counters, so they are declared before the
  // server and outlive it.
  int published = 0;
  size_t errors = 0;
  tvx::lsp::ServerOptions options;
  options.cacheDir = tmpl + "/cache";
  tvx::lsp::Server server(
      [&](const std::string& body) {
        Json m = Json::parse(body);
        // Replies to requests carry no method, so the empty default filters them out along with
        // other notifications.
        if (m.value("method", "") != "textDocument/publishDiagnostics") return;
        ++published;
        // Severity 1 is an error in the protocol; warnings and hints are not counted.
        for (const Json& d : m["params"]["diagnostics"]) errors += d["severity"] == 1;
      },
      options);
  server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
  server.Handle(Json({{"jsonrpc", "2.0"},
                      {"method", "textDocument/didOpen"},
                      {"params", {{"textDocument", {{"uri", uri}, {"languageId", "tevix"}, {"version", 1}, {"text", text}}}}}})
                    .dump());
  fmt::print("program: {} statements, {} files, {} source lines\n", info.statements, info.files, info.sourceLines);
  if (errors > 0) fmt::print("warning: the program has {} errors\n", errors);

  // Every edit changes the main file: a comment line that grows, then a
  // line that is broken half the time (a keystroke's worth of a statement).
  std::vector<double> ms, cpu;
  std::vector<std::pair<int, long>> rss;
  for (int i = 1; i <= edits; ++i) {
    // Built from the original text each time, so edits do not pile up: edit 1 appends only its
    // comment, edit 2 a comment and the broken line.
    std::string edited = text + "// edit " + std::to_string(i) + "\n" + (i % 2 == 0 ? "BYTE broken =\n" : "");
    // A change without a range replaces the whole document. Versions continue from the 1 sent at
    // opening, so edit 1 is version 2.
    Json change = {{"jsonrpc", "2.0"},
                   {"method", "textDocument/didChange"},
                   {"params", {{"textDocument", {{"uri", uri}, {"version", i + 1}}},
                               {"contentChanges", Json::array({{{"text", edited}}})}}}};
    // Serialized before the clocks start, to keep the client's work out of the figures.
    std::string body = change.dump();
    int before = published;
    double cpuStart = CpuMs();
    auto start = std::chrono::steady_clock::now();
    server.Handle(body);
    auto end = std::chrono::steady_clock::now();
    cpu.push_back(CpuMs() - cpuStart);
    // The timing holds only if the diagnostics are out before Handle returns, so an unchanged
    // counter ends the benchmark.
    if (published == before) {
      fmt::print(stderr, "edit {}: no diagnostics published\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    // With 1000 edits this samples 1, 10, 100, 250, 500, 750 and 1000.
    if (i == 1 || i == 10 || i == 100 || i % 250 == 0 || i == edits) rss.emplace_back(i, ResidentKiB());
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  // For 1000 edits, 0.5 picks index 500; the cap keeps the index inside the array.
  auto pct = [&](double p) { return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))]; };
  fmt::print("didChange to published diagnostics over {} edits: median {:.1f} ms, 90th percentile {:.1f} ms, max {:.1f} ms\n",
             edits, pct(0.5), pct(0.9), sorted.back());
  std::sort(cpu.begin(), cpu.end());
  fmt::print("CPU time of the same: median {:.1f} ms, 90th percentile {:.1f} ms, max {:.1f} ms\n", cpu[cpu.size() / 2],
             cpu[std::min(cpu.size() - 1, cpu.size() * 9 / 10)], cpu.back());
  for (auto [edit, kib] : rss) fmt::print("resident memory after edit {}: {} KiB\n", edit, kib);
  std::filesystem::remove_all(tmpl);
  return 0;
}
