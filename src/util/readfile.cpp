#include "util/readfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tvx {

ReadFileStatus ReadWholeFile(const std::string& path, std::string* content) {
  content->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadFileStatus::OpenFailed;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      errno = err;
      return ReadFileStatus::ReadFailed;
    }
    if (n == 0) break;
    content->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadFileStatus::Ok;
}

}  // namespace tvx
