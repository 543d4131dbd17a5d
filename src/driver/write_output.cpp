#include "driver/write_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "driver/interrupt.h"
#include "driver/process.h"

namespace tvx {
namespace {

// ResolveTarget follows a symbolic link, so the file it points at is
// replaced rather than the link itself.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  free(real);
  return resolved;
}

// The mkstemp template of a temporary file beside target: the same
// directory, the name hidden and marked.
std::string TempTemplateBeside(const std::string& target) {
  size_t slash = target.rfind('/');
  if (slash == std::string::npos) return "." + target + ".tmp-XXXXXX";
  return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".tmp-XXXXXX";
}

// Creates a new file from a template ending in "XXXXXX", as mkstemp does,
// with the six letters drawn from getrandom: the C library's mkstemp reads
// the clock for them, which costs a run two page faults in the vDSO. The
// name it made, or "" with errno set.
std::string MakeTemp(const std::string& tmpl, int* fd) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr size_t kX = 6;
  std::string name = tmpl;
  *fd = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char bytes[kX];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
      if (errno == EINTR) continue;
      return std::string();
    }
    for (size_t i = 0; i < kX; ++i) name[name.size() - kX + i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
    *fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (*fd >= 0) return name;
    if (errno != EEXIST) return std::string();
  }
  errno = EEXIST;
  return std::string();
}

mode_t NewFileMode(const std::string& target) {
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Status WriteOutput(const std::string& path, const std::vector<std::string>& lines) {
  size_t size = 1;
  for (const auto& l : lines) size += l.size() + 1;
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  text += '\n';
  return WriteOutputText(path, text);
}

Status WriteOutputText(const std::string& path, std::string_view text) {
  std::string target = ResolveTarget(path);
  int fd = -1;
  std::string tmp = MakeTemp(TempTemplateBeside(target), &fd);
  if (fd < 0) return Errorf("open %s: %s", path, SystemErrorText(errno));
  RemoveOnInterrupt tmpGuard(tmp);

  auto fail = [&](const char* op, int e) {
    unlink(tmp.c_str());
    return Errorf("%s %s: %s", op, path, SystemErrorText(e));
  };
  if (!WriteAll(fd, text)) {
    int e = errno;
    close(fd);
    return fail("write", e);
  }
  if (fchmod(fd, NewFileMode(target)) != 0) {
    int e = errno;
    close(fd);
    return fail("chmod", e);
  }
  if (close(fd) != 0) return fail("close", errno);
  if (rename(tmp.c_str(), target.c_str()) != 0) return fail("rename", errno);
  return Ok();
}

TempFile::TempFile(const std::string& path) {
  std::string tmpl;
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    tmpl = std::string(dir && *dir ? dir : "/tmp") + "/tevix-XXXXXX";
  } else {
    tmpl = TempTemplateBeside(path);
  }
  int fd = -1;
  name_ = MakeTemp(tmpl, &fd);
  if (fd < 0) {
    error_ = Errorf("open %s: %s", path.empty() ? tmpl : path, SystemErrorText(errno));
    return;
  }
  guard_.emplace(name_);
  if (!path.empty()) fchmod(fd, NewFileMode(path));
  close(fd);
}

TempFile::~TempFile() {
  if (!name_.empty()) unlink(name_.c_str());
}

Status TempFile::MoveTo(const std::string& path) {
  if (rename(name_.c_str(), path.c_str()) != 0) return Errorf("rename %s: %s", path, SystemErrorText(errno));
  name_.clear();
  return Ok();
}

}  // namespace tvx
