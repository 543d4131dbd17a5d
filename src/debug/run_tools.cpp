#include "debug/run_tools.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "util/readfile.h"

namespace tvx::debug {

sim::C64RunResult ProfileRun::Run(const sim::Prg& prg, const sim::C64RunOptions& options) {
  sim::C64Machine machine(prg, options);
  return machine.Finish(profiler_->Run(machine));
}

Status ProfileRun::WriteCallgrind(const std::string& path, const std::string& program) const {
  std::string temp = path + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << profiler_->Callgrind(program);
    file.close();
    if (!file) {
      unlink(temp.c_str());
      return MakeError(fmt::format("cannot write profile \"{}\"", path));
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    unlink(temp.c_str());
    return MakeError(fmt::format("cannot write profile \"{}\": {}", path, why));
  }
  return Ok();
}

Result<ProfileRun> StartProfile(const std::string& program, const std::string& infoPath) {
  std::string bytes;
  if (ReadWholeFile(program, &bytes) != ReadFileStatus::Ok) {
    return MakeError(fmt::format("cannot open \"{}\"", program));
  }
  auto info = ReadDebugInfo(infoPath);
  if (!info.ok()) return info.error();
  if (Status st = CheckDebugInfoMatches(*info, bytes, infoPath); !st.ok()) return st.error();
  return ProfileRun(std::make_unique<DebugInfo>(std::move(info).value()));
}

}  // namespace tvx::debug
