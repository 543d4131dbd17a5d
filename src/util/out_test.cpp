#include "util/out.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace tvx {
namespace {

TEST(OutTest, StringTargetTakesTextCharactersAndIntegers) {
  std::string s;
  Out o = Out::ToString(&s);
  o << "a " << std::string("b") << ' ' << std::string_view("cd", 1) << '\n';
  o << 0 << ' ' << -7 << ' ' << INT_MIN << ' ' << LLONG_MIN << ' ' << ULLONG_MAX << ' ' << size_t{42} << ' '
    << uint8_t{200} << ' ' << int16_t{-300} << ' ' << 65535u << ' ' << 9L;
  EXPECT_EQ(s,
            "a b c\n0 -7 -2147483648 -9223372036854775808 18446744073709551615 42 200 -300 65535 9");
  std::string before = s;
  o.Flush();  // a string holds nothing back
  EXPECT_EQ(s, before);
}

TEST(OutTest, StringOutCollectsInItsOwnString) {
  StringOut s;
  Out& o = s;
  o << "x=" << 5;
  EXPECT_EQ(s.Str(), "x=5");
  s.clear();
  o << 'y';
  EXPECT_EQ(s.Str(), "y");
}

TEST(OutTest, DiscardDropsEverything) {
  Out o = Out::Discard();
  o << "gone" << 12;
  o.Flush();
  EXPECT_EQ(o.file, nullptr);
  EXPECT_EQ(o.text, nullptr);
}

TEST(OutTest, RedirectSendsTheStandardSinksElsewhereAndBack) {
  Out& out = StdOut();
  Out& err = StdErr();
  std::string captured;
  {
    Redirect r1(out, Out::ToString(&captured));
    Redirect r2(err, Out::ToString(&captured));
    out << "to out, ";
    err << "to err";
    // Code that holds a reference to the standard sink sees the redirect.
    Out& held = StdOut();
    held << '!';
  }
  EXPECT_EQ(captured, "to out, to err!");
  EXPECT_EQ(StdOut().file, stdout);
  EXPECT_EQ(StdOut().text, nullptr);
  EXPECT_EQ(StdErr().file, stderr);
  EXPECT_TRUE(StdErr().flushStdoutFirst);
  EXPECT_FALSE(StdOut().flushStdoutFirst);
}

// Standard output is buffered and standard error is not: when both go to one
// file, a write to standard error must first push out what standard output
// holds, or the error would appear before the lines printed ahead of it.
TEST(OutTest, StandardErrorFlushesStandardOutputFirst) {
  char path[] = "/tmp/tevix-out-test-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::fflush(nullptr);  // the child must not repeat what the test printed so far
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(3);
    StdOut() << "out 1, ";  // stays in stdio's buffer: no line feed, not a terminal
    StdErr() << "err 1, ";
    StdOut() << "out 2, ";
    StdErr().Flush();
    StdOut() << "out 3\n";
    StdErr() << "err 2\n";
    StdOut() << "tail";
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string text;
  char buf[256];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  unlink(path);
  EXPECT_EQ(text, "out 1, err 1, out 2, out 3\nerr 2\ntail");
}

}  // namespace
}  // namespace tvx
