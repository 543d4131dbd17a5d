// Helpers for the driver tests: scratch directories, working directory and
// environment changes that undo themselves, file access, and running the
// built program as a separate process.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvx::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();

 private:
  std::string old_;
};

// Sets (or with nullopt unsets) an environment variable until destroyed.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

void WriteFile(const std::string& path, const std::string& text, unsigned mode = 0644);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// File names in dir, sorted.
std::vector<std::string> ListDir(const std::string& dir);

// Installs a stand-in `acme` in dir/bin and returns that directory. It writes
// its arguments, one a line, to acme_args.txt in the working directory, writes
// "PRG" to the file after -o, and exits with $FAKE_ACME_EXIT (default 0).
std::string InstallFakeAcme(const std::string& dir);

struct RunOutput {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the program at path in cwd with args; env entries are set (a nullopt
// value unsets the variable) in the child only.
RunOutput RunProgramCaptured(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                             const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {});

}  // namespace tvx::testing
