#include "util/readfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

namespace tvx {
namespace {

class ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/readfile_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  std::string Write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    return path;
  }

  std::string dir_;
};

// Regular files are read in one piece sized by the file; the sizes around
// the buffer's first size and its doublings must come back whole.
TEST_F(ReadFileTest, RegularFilesOfManySizes) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{65536}, size_t{300001}}) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26 + (i % 97 == 0 ? 200 : 0));
    std::string path = Write("f" + std::to_string(size), content);
    std::string got = "left over";
    ASSERT_EQ(ReadWholeFile(path, &got), ReadFileStatus::Ok) << size;
    EXPECT_EQ(got, content) << size;
  }
}

// A pipe has no size: its text arrives in pieces and the buffer grows.
TEST_F(ReadFileTest, PipeIsReadToItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i) + "\n";
  std::thread writer([&] {
    size_t done = 0;
    while (done < content.size()) {
      ssize_t n = ::write(fds[1], content.data() + done, std::min<size_t>(content.size() - done, 1000));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fds[1]);
  });
  std::string got;
  ReadFileStatus status = ReadWholeFile("/proc/self/fd/" + std::to_string(fds[0]), &got);
  writer.join();
  close(fds[0]);
  ASSERT_EQ(status, ReadFileStatus::Ok);
  EXPECT_EQ(got, content);
}

TEST_F(ReadFileTest, FailuresSayWhichStepFailedAndLeaveNothing) {
  std::string got = "old";
  EXPECT_EQ(ReadWholeFile(dir_ + "/missing", &got), ReadFileStatus::OpenFailed);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(got, "");
  got = "old";
  EXPECT_EQ(ReadWholeFile(dir_, &got), ReadFileStatus::ReadFailed);  // a directory opens but does not read
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(got, "");
}

}  // namespace
}  // namespace tvx
