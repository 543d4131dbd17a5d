#include "driver/interrupt.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tvx {
namespace {

// What one registered file needs in the handler, in fixed storage: the
// handler may only use async-signal-safe calls.
// The path comes last: a short one then shares the first page of its entry
// with the flags, and registering a file touches one page, not two.
struct Entry {
  std::atomic<bool> used{false};
  bool onlyIfChanged = false;
  bool existed = false;  // when onlyIfChanged: the file's state at registration
  struct stat before {};
  char path[PATH_MAX] = {};
};

constexpr int kEntries = 8;  // a build registers at most five files at once
Entry entries[kEntries];
std::atomic<pid_t> child{0};

bool SameState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool Changed(const Entry& e) {
  struct stat now {};
  if (stat(e.path, &now) != 0) return false;  // nothing there to remove
  return !e.existed || !SameState(e.before, now);
}

void OnSignal(int sig) {
  pid_t pid = child.load();
  if (pid > 0) {
    kill(pid, sig);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (Entry& e : entries) {
    if (!e.used.load()) continue;
    if (!e.onlyIfChanged || Changed(e)) unlink(e.path);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

int Claim(const std::string& path, bool onlyIfChanged) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kEntries; ++i) {
    Entry& e = entries[i];
    if (e.used.load()) continue;
    std::memcpy(e.path, path.c_str(), path.size() + 1);
    e.onlyIfChanged = onlyIfChanged;
    e.existed = onlyIfChanged && stat(e.path, &e.before) == 0;
    e.used.store(true);
    return i;
  }
  return -1;
}

void Release(int slot) {
  if (slot >= 0) entries[slot].used.store(false);
}

}  // namespace

void InstallInterruptCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal ignored by whoever started us stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

RemoveOnInterrupt::RemoveOnInterrupt(const std::string& path) : slot_(Claim(path, false)) {}
RemoveOnInterrupt::~RemoveOnInterrupt() { Release(slot_); }

RemoveIfChangedOnInterrupt::RemoveIfChangedOnInterrupt(const std::string& path)
    : slot_(Claim(path, true)), path_(path) {
  existed_ = stat(path.c_str(), &before_) == 0;
}
RemoveIfChangedOnInterrupt::~RemoveIfChangedOnInterrupt() { Release(slot_); }

bool RemoveIfChangedOnInterrupt::Changed() const {
  struct stat now {};
  if (stat(path_.c_str(), &now) != 0) return false;
  return !existed_ || !SameState(before_, now);
}

StopOnInterrupt::StopOnInterrupt(pid_t pid) { child.store(pid); }
StopOnInterrupt::~StopOnInterrupt() { child.store(0); }

}  // namespace tvx
