// What tevix-run's command line reaches of this module: a profiled run and
// the debug adapter.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "debug/debug_info.h"
#include "debug/profiler.h"
#include "sim/runner.h"
#include "util/out.h"
#include "util/result.h"

namespace tvx::debug {

class ProfileRun {
 public:
  ProfileRun(std::unique_ptr<DebugInfo> info) : info_(std::move(info)), profiler_(std::make_unique<Profiler>(*info_)) {}

  sim::C64RunResult Run(const sim::Prg& prg, const sim::C64RunOptions& options);
  std::string Report() const { return profiler_->Report(); }
  // Writes the callgrind file whole or not at all.
  Status WriteCallgrind(const std::string& path, const std::string& program) const;

 private:
  std::unique_ptr<DebugInfo> info_;
  std::unique_ptr<Profiler> profiler_;
};

// Reads the debug information and checks that it belongs to the program file.
Result<ProfileRun> StartProfile(const std::string& program, const std::string& infoPath);

// Serves one debug session on in and out; returns the exit code of tevix-run.
int RunDebugAdapter(int inFd, std::ostream& out, Out& err);

}  // namespace tvx::debug
