#include "driver/write_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "driver/process.h"

namespace tvx {
namespace {

// resolveTarget follows a symbolic link, so the file it points at is
// replaced rather than the link itself.
std::string resolveTarget(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  auto real = std::filesystem::canonical(path, ec);
  return ec ? path : real.string();
}

mode_t newFileMode(const std::string& target) {
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

bool writeAll(int fd, std::string_view data) {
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
  std::string target = resolveTarget(path);
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (dir.back() != '/') dir += '/';
  std::string tmpl = dir + "." + base + ".tmp-XXXXXX";
  std::vector<char> tmpName(tmpl.begin(), tmpl.end());
  tmpName.push_back('\0');

  int fd = mkstemp(tmpName.data());
  if (fd < 0) return Errorf("open %s: %s", path, SystemErrorText(errno));
  std::string tmp = tmpName.data();

  auto fail = [&](const char* op, int e) {
    unlink(tmp.c_str());
    return Errorf("%s %s: %s", op, path, SystemErrorText(e));
  };
  if (!writeAll(fd, text)) {
    int e = errno;
    close(fd);
    return fail("write", e);
  }
  if (fchmod(fd, newFileMode(target)) != 0) {
    int e = errno;
    close(fd);
    return fail("chmod", e);
  }
  if (close(fd) != 0) return fail("close", errno);
  if (rename(tmp.c_str(), target.c_str()) != 0) return fail("rename", errno);
  return Ok();
}

}  // namespace tvx
