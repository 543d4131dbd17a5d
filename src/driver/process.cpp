#include "driver/process.h"

#include "driver/interrupt.h"
#include "util/out.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace tvx {
namespace {

std::vector<char*> MakeArgv(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

std::string SignalText(int sig) {
  const char* s = strsignal(sig);
  std::string text = s ? s : Sprintf("signal %d", sig);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return "signal: " + text;
}

// WaitFor waits for pid, retrying on interruption; returns the wait status.
int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// The result of a finished program from its wait status.
Status ExitResult(int status) {
  if (status < 0) return Errorf("wait: %s", SystemErrorText(errno));
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return Ok();
    return Errorf("exit status %d", WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return MakeError(SignalText(WTERMSIG(status)));
  return Errorf("unexpected wait status %d", status);
}

}  // namespace

std::string SystemErrorText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string FindOnPath(const std::string& name) {
  const char* env = std::getenv("PATH");
  if (env == nullptr || name.empty()) return "";
  std::string path = env;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) return candidate;
  }
  return "";
}

namespace {

// Starts path and registers it to be stopped with us on an interrupt. The
// interrupt signals wait until the child is registered; the child starts
// with our usual signal mask.
int SpawnStoppable(pid_t* pid, const std::string& path, const posix_spawn_file_actions_t* actions,
                   std::vector<char*>& argv, std::optional<StopOnInterrupt>& stop) {
  sigset_t interrupts, old;
  sigemptyset(&interrupts);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, sig);
  pthread_sigmask(SIG_BLOCK, &interrupts, &old);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigmask(&attr, &old);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  int rc = posix_spawn(pid, path.c_str(), actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) stop.emplace(*pid);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return rc;
}

}  // namespace

Status RunProgram(const std::string& path, const std::vector<std::string>& args) {
  // Whatever we printed must reach the console before the program's output.
  StdOut().Flush();
  StdErr().Flush();
  std::fflush(nullptr);

  std::vector<char*> argv = MakeArgv(path, args);
  pid_t pid = 0;
  std::optional<StopOnInterrupt> stop;
  int rc = SpawnStoppable(&pid, path, nullptr, argv, stop);
  if (rc != 0) return Errorf("fork/exec %s: %s", path, SystemErrorText(rc));
  return ExitResult(WaitFor(pid));
}

Status RunProgramCapture(const std::string& path, const std::vector<std::string>& args, std::string* errText) {
  constexpr size_t kMaxCaptured = 4 << 20;
  errText->clear();
  StdOut().Flush();
  StdErr().Flush();
  std::fflush(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Errorf("pipe: %s", SystemErrorText(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> argv = MakeArgv(path, args);
  pid_t pid = 0;
  std::optional<StopOnInterrupt> stop;
  int rc = SpawnStoppable(&pid, path, &actions, argv, stop);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return Errorf("fork/exec %s: %s", path, SystemErrorText(rc));
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t room = kMaxCaptured - std::min(kMaxCaptured, errText->size());
    errText->append(buf, std::min(room, static_cast<size_t>(n)));
  }
  close(fds[0]);
  return ExitResult(WaitFor(pid));
}

bool RunQuietly(const std::string& path, const std::vector<std::string>& args,
                std::chrono::steady_clock::time_point deadline) {
  if (std::chrono::steady_clock::now() >= deadline) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Its own process group, so a kill at the deadline reaches its children too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);

  std::vector<char*> argv = MakeArgv(path, args);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;

  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0 && errno != EINTR) return false;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    auto step = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(1));
    std::this_thread::sleep_for(step);
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  WaitFor(pid);
  return false;
}

}  // namespace tvx
