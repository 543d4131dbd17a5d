// Cleaning up when the process is interrupted (SIGINT, SIGTERM, SIGHUP):
// files that would be left half-made or stale are removed and a running
// assembler is stopped before the process ends by the same signal. Code that
// makes such a file registers it for the time it exists; without
// InstallInterruptCleanup nothing happens on a signal.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace tvx {

// Installs the signal handlers (once per process).
void InstallInterruptCleanup();

// Removes path on an interrupt while the returned guard lives.
class RemoveOnInterrupt {
 public:
  explicit RemoveOnInterrupt(const std::string& path);
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

 private:
  int slot_;
};

// Removes path on an interrupt while the guard lives, but only when the
// file changed since the guard was made (it was created, replaced or
// written to): a program writing it may have left it half-written.
class RemoveIfChangedOnInterrupt {
 public:
  explicit RemoveIfChangedOnInterrupt(const std::string& path);
  ~RemoveIfChangedOnInterrupt();
  RemoveIfChangedOnInterrupt(const RemoveIfChangedOnInterrupt&) = delete;
  RemoveIfChangedOnInterrupt& operator=(const RemoveIfChangedOnInterrupt&) = delete;

  // Whether the file changed since the guard was made (and now exists).
  bool Changed() const;

 private:
  int slot_;
  std::string path_;
  bool existed_ = false;
  struct stat before_ {};
};

// Stops pid (with the signal that arrived) and waits for it on an interrupt,
// while the guard lives.
class StopOnInterrupt {
 public:
  explicit StopOnInterrupt(pid_t pid);
  ~StopOnInterrupt();
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};

}  // namespace tvx
