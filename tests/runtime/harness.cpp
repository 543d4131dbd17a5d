/*
 * Turns assembler source or a finished program image into a RunResult that tests can query after a
 * simulated C64 run. RunAsm writes the source to a temporary directory, runs ACME there, collects
 * the symbols and loads the program; RunPrg and RunPrgFile begin at the loading step. All three
 * end in RunLoaded, or in Failed when something goes wrong before the run. The symbol lookups
 * depend on the list that RunAsm gathers, so after the other two they find no names.
 */
#include "runtime/harness.h"

#include "sim/prg.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#ifndef TEVIX_ACME
// A bare name, which execvp looks up in PATH; a build can define another program or a full path.
#define TEVIX_ACME "acme"
#endif

namespace tvx::harness {
namespace {

namespace fs = std::filesystem;

// These names are relative because ACME runs inside the temporary directory. RunAsm also uses them
// to tell its own files from those the source wrote.
constexpr const char* kSourceName = "in.asm";
constexpr const char* kPrgName = "out.prg";
constexpr const char* kSymbolsName = "symbols.txt";
constexpr const char* kLogName = "acme.log";

// A file that cannot be opened gives an empty string, so a missing log or list is not an error
// here.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs argv[0] in dir with standard output and error going to logPath.
// Returns the exit status, or an error text when the program could not run.
std::variant<int, std::string> RunIn(const fs::path& dir, const std::vector<std::string>& args,
                                     const fs::path& logPath) {
  // The pointers refer to the strings in args, which stay alive throughout the call. The array is
  // built before the fork and ends in the null pointer execvp requires.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return std::string("fork failed");
  if (pid == 0) {
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed a second time.
    if (log < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails, since on success it does not return.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return std::string("waitpid failed");
  if (!WIFEXITED(status)) return fmt::format("{} was killed by signal {}", args[0], WTERMSIG(status));
  // 127 is the child's mark for a failed execvp. The 126 from a failed log or directory step
  // passes through as a plain status, which RunAsm reports as exit code 126.
  if (WEXITSTATUS(status) == 127) return fmt::format("cannot run {}", args[0]);
  return WEXITSTATUS(status);
}

// True when the source chooses its own symbol list file (!sl / !symbollist);
// ACME warns when the command line chooses one as well.
bool NamesSymbolList(const std::string& text) {
  // Lowering the case lets "!SL" match too. The lambda takes unsigned char because tolower is
  // undefined for negative values, which bytes above 127 could become.
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  // This is a plain text search, so the word in a comment counts as well. Both searches are
  // needed, as "!symbollist" does not contain "!sl".
  return lower.find("!sl") != std::string::npos || lower.find("!symbollist") != std::string::npos;
}

// Takes the partly filled result and adds the run to it, so the symbols, log and directory set by
// RunAsm survive. rawOutput keeps the bytes as printed, output their text form.
RunResult RunLoaded(const sim::Prg& prg, const RunOptions& options, RunResult result) {
  sim::C64RunResult run = sim::RunC64(
      prg, sim::C64RunOptions{.input = options.input, .maxCycles = options.maxCycles, .card = options.card});
  result.stop = run.reason;
  result.error = run.message;
  result.rawOutput = run.output;
  result.output = sim::PetsciiToText(run.output);
  result.cycles = run.cycles;
  result.instructions = run.instructions;
  result.loadAddress = prg.loadAddress;
  result.startAddress = run.startAddress;
  result.mmc64Overruns = run.mmc64Overruns;
  result.regs = run.regs;
  result.memory = std::move(run.memory);
  return result;
}

// Keeps whatever the caller has gathered so far, such as the assembler log, and supplies a fresh
// memory so that the result has one even without a run.
RunResult Failed(std::string error, RunResult result = {}) {
  result.error = std::move(error);
  result.memory = std::make_shared<sim::Memory>();
  return result;
}

}  // namespace

uint8_t RunResult::Peek(uint16_t addr) const { return memory ? (*memory)[addr] : 0; }

uint16_t RunResult::PeekWord(uint16_t addr) const { return memory ? memory->Word(addr) : 0; }

std::vector<uint8_t> RunResult::PeekBytes(uint16_t addr, size_t len) const {
  std::vector<uint8_t> bytes;
  // The cast wraps the address, so a read of two bytes from $ffff continues at $0000.
  for (size_t k = 0; k < len; ++k) bytes.push_back(Peek(static_cast<uint16_t>(addr + k)));
  return bytes;
}

// An unknown name gives nullopt, which keeps it apart from a symbol whose value is 0.
std::optional<long long> RunResult::Symbol(const std::string& name) const {
  auto it = symbols.find(name);
  if (it == symbols.end()) return std::nullopt;
  return it->second;
}

uint8_t RunResult::PeekSymbol(const std::string& name) const {
  auto value = Symbol(name);
  // A missing name marks the running test as failed but does not stop it; the 0 only lets the
  // remaining checks go on.
  if (!value) {
    ADD_FAILURE() << "no symbol " << name << " in the assembled program";
    return 0;
  }
  return Peek(static_cast<uint16_t>(*value));
}

uint16_t RunResult::PeekWordSymbol(const std::string& name) const {
  auto value = Symbol(name);
  if (!value) {
    ADD_FAILURE() << "no symbol " << name << " in the assembled program";
    return 0;
  }
  return PeekWord(static_cast<uint16_t>(*value));
}

// Before loading, the error is the whole story. After it, the output is cut at 200 characters so
// that a program printing in a loop does not flood the test log.
std::string RunResult::Describe() const {
  if (!loaded) return "not run: " + error;
  std::string text = fmt::format("{} after {} cycles", sim::StopReasonName(stop), cycles);
  if (!error.empty()) text += ": " + error;
  std::string shown = output.size() > 200 ? output.substr(0, 200) + "..." : output;
  return text + fmt::format("; output \"{}\"", shown);
}

std::ostream& operator<<(std::ostream& os, const RunResult& r) { return os << r.Describe(); }

// Reads lines of the form name = value and skips those that do not fit. For example, "start =
// $0810 ; note" gives start the value 2064. If a name occurs twice, the later line wins.
std::map<std::string, long long> ParseSymbolList(const std::string& text) {
  std::map<std::string, long long> symbols;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    size_t eq = line.find('=');
    if (start == std::string::npos || eq == std::string::npos || eq < start) continue;
    std::string name = line.substr(start, eq - start);
    // When nothing but blanks is found, npos + 1 is 0 and the whole name is erased, which the
    // check below then rejects.
    name.erase(name.find_last_not_of(" \t") + 1);
    size_t valueStart = line.find_first_not_of(" \t", eq + 1);
    if (name.empty() || valueStart == std::string::npos) continue;
    std::string value = line.substr(valueStart);
    // Cuts off a comment or anything else after the value; if there is none, npos keeps the full
    // text.
    value = value.substr(0, value.find_first_of(" \t;"));
    int base = 10;
    if (!value.empty() && value[0] == '$') base = 16, value.erase(0, 1);
    if (value.empty()) continue;
    char* end = nullptr;
    long long number = std::strtoll(value.c_str(), &end, base);
    // The value must be used up completely: "1.5" stops at the point and is dropped, not stored as
    // 1.
    if (*end != '\0') continue;
    symbols[name] = number;
  }
  return symbols;
}

RunResult RunAsm(const std::string& asmText, const RunOptions& options) {
  std::string pattern = (fs::temp_directory_path() / "tevix-asm-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real name and each run
  // has a directory of its own.
  if (mkdtemp(pattern.data()) == nullptr) return Failed("cannot create a temporary directory");
  const fs::path dir = pattern;
  // The destructor removes the directory on every return below, unless the files are to be kept.
  // The error_code form of remove_all reports a failed removal there instead of throwing from a
  // destructor.
  struct Cleanup {
    fs::path dir;
    bool keep;
    ~Cleanup() {
      std::error_code ignored;
      if (!keep) fs::remove_all(dir, ignored);
    }
  } cleanup{dir, options.keepFiles};

  RunResult result;
  // Set before anything can fail, so a failed result also says where the kept files are.
  if (options.keepFiles) result.workDir = dir.string();
  {
    // The enclosing block closes the stream, which puts the source on disk before ACME opens it.
    std::ofstream src(dir / kSourceName, std::ios::binary);
    src << asmText;
    if (!src) return Failed(fmt::format("cannot write {}", (dir / kSourceName).string()), result);
  }
  const bool ownSymbolList = NamesSymbolList(asmText);
  std::vector<std::string> args = {TEVIX_ACME, "-f", "cbm"};
  if (!ownSymbolList) args.insert(args.end(), {"-l", kSymbolsName});
  args.insert(args.end(), options.acmeFlags.begin(), options.acmeFlags.end());
  args.insert(args.end(), {"-o", kPrgName, kSourceName});

  auto status = RunIn(dir, args, dir / kLogName);
  // Read before the status is examined, so that both failure returns carry the log.
  result.assemblerLog = ReadFile(dir / kLogName);
  if (auto* problem = std::get_if<std::string>(&status)) return Failed(*problem, result);
  if (std::get<int>(status) != 0) {
    return Failed(fmt::format("acme failed (exit code {}):\n{}", std::get<int>(status), result.assemblerLog),
                  result);
  }

  // The symbols: ours, or whatever list files the source wrote itself.
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    bool ours = name == kSymbolsName;
    // With its own list directive the source may pick any file name, so every file that is not the
    // harness's own is tried. ParseSymbolList passes over lines that are not symbols.
    bool other = name != kSourceName && name != kPrgName && name != kLogName;
    if (ours || (ownSymbolList && other)) {
      auto symbols = ParseSymbolList(ReadFile(entry.path()));
      // insert leaves an existing entry alone, so a name found in two files keeps the value read
      // first.
      result.symbols.insert(symbols.begin(), symbols.end());
    }
  }

  auto prg = sim::ReadPrgFile((dir / kPrgName).string());
  if (!prg.ok()) return Failed(prg.error().message, result);
  // Set only once the program has been read; from here on Describe reports how the run ended
  // instead of "not run".
  result.loaded = true;
  return RunLoaded(*prg, options, std::move(result));
}

// Runs an image already in memory, without ACME or temporary files, so assemblerLog and symbols
// are not filled.
RunResult RunPrg(const std::vector<uint8_t>& image, const RunOptions& options) {
  auto prg = sim::ParsePrg(image);
  if (!prg.ok()) return Failed(prg.error().message);
  RunResult result;
  result.loaded = true;
  return RunLoaded(*prg, options, std::move(result));
}

RunResult RunPrgFile(const std::string& path, const RunOptions& options) {
  auto prg = sim::ReadPrgFile(path);
  if (!prg.ok()) return Failed(prg.error().message);
  RunResult result;
  result.loaded = true;
  return RunLoaded(*prg, options, std::move(result));
}

}  // namespace tvx::harness
