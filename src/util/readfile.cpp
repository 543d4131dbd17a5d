#include "util/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tvx {

ReadFileStatus ReadWholeFile(const std::string& path, std::string* content) {
  content->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadFileStatus::OpenFailed;
  // The text is read straight into the string: room for the whole of a
  // regular file and one byte more, so that the end shows at the first
  // try; anything else (a pipe, a device) starts small and doubles.
  struct stat st {};
  size_t room = 4096;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) room = static_cast<size_t>(st.st_size) + 1;
  size_t used = 0;
  content->resize(room);
  for (;;) {
    if (used == content->size()) content->resize(2 * content->size());
    ssize_t n = ::read(fd, content->data() + used, content->size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      content->clear();
      errno = err;
      return ReadFileStatus::ReadFailed;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  content->resize(used);
  return ReadFileStatus::Ok;
}

}  // namespace tvx
