// Protocol tests of tevix-run --dap, run as a separate process and spoken to
// through pipes: what the client-library sessions do not reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "driver/acme.h"
#include "driver/build.h"
#include "driver/test_util.h"

namespace tvx::debug {
namespace {

using nlohmann::json;

// A program that never ends unless stopped, and one that prints first.
constexpr const char* kForever = R"(#INCLUDE <c64start.tvx>
BYTE n = 0
LABEL top
n = n + 1
GOTO top
)";

// Owns one child process and the parent's ends of two pipes to its stdin and stdout. Requests go
// out framed and numbered, and replies are cut from a byte buffer one message at a time. The
// waiting methods consume messages in arrival order, so tests must wait for things in the order
// they are sent.
class Adapter {
 public:
  Adapter() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // The child must drop its copy of the write end of its own stdin, or it would not see end of
      // file when the parent closes to_.
      close(in[1]);
      close(out[0]);
      execl(TEVIX_RUN_BINARY, TEVIX_RUN_BINARY, "--dap", static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit avoids running the exit handlers and flushing the stdio
      // buffers that fork copied from the test process.
      _exit(127);
    }
    // With the parent's copy of out[1] closed, read reports end of file once the child is gone,
    // instead of leaving Next to wait out its deadline.
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Adapter() {
    if (to_ >= 0) close(to_);
    // Closing the pipe first gives the child end of file and a chance to leave by itself. ExitCode
    // waits about two seconds; only if it still returns -1 is the child killed and reaped.
    if (pid_ > 0 && ExitCode() < 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    if (from_ >= 0) close(from_);
  }

  void SendRaw(const std::string& body) {
    // The length counts the bytes of the body alone: "this is not JSON" goes out after
    // "Content-Length: 16" and a blank line.
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(write(to_, framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }
  // Returns the sequence number sent, starting at 1, which Response needs to find the matching
  // reply.
  int Request(const std::string& command, json args = json::object()) {
    SendRaw(json{{"seq", ++seq_}, {"type", "request"}, {"command", command}, {"arguments", args}}.dump());
    return seq_;
  }
  // The next message, or null after 10 seconds.
  json Next() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      size_t end = buf_.find("\r\n\r\n");
      if (end != std::string::npos) {
        // Takes the number after the first colon, so Content-Length has to be the first header.
        // stoul skips the space and stops at the carriage return.
        size_t length = std::stoul(buf_.substr(buf_.find(':') + 1));
        // The 4 is the blank-line separator. With "Content-Length: 16" it is found at 18, the body
        // starts at 22, and 38 bytes must be buffered; until then the loop reads more. Bytes past
        // that stay for the next call.
        if (buf_.size() >= end + 4 + length) {
          json m = json::parse(buf_.substr(end + 4, length));
          buf_.erase(0, end + 4 + length);
          return m;
        }
      }
      // Recomputed on each pass, so data arriving in small pieces cannot stretch the deadline.
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      pollfd p{from_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return nullptr;
      char chunk[4096];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Discards everything before the matching reply, events included. An event sent ahead of the
  // reply is therefore lost to a later Event call. The ten seconds apply to each message, not to
  // the whole wait.
  json Response(int seq) {
    for (json m = Next(); !m.is_null(); m = Next()) {
      if (m["type"] == "response" && m["request_seq"] == seq) return m;
    }
    return nullptr;
  }
  json Event(const std::string& name) {
    for (json m = Next(); !m.is_null(); m = Next()) {
      if (m["type"] == "event" && m["event"] == name) return m;
    }
    return nullptr;
  }
  // The exit status once the process has ended, else -1.
  int ExitCode() {
    // A child can be reaped only once, so the status is kept for later calls, such as the one in
    // the destructor.
    if (status_ >= 0) return status_;
    int st = 0;
    for (int k = 0; k < 100; ++k) {
      // Death by a signal is reported as 128, whichever signal it was.
      if (waitpid(pid_, &st, WNOHANG) == pid_) return status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
      usleep(20000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int seq_ = 0;
  int status_ = -1;
  std::string buf_;
};

class DapServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CheckACMEAvailable().ok()) GTEST_SKIP() << "acme is not installed";
    testing::WriteFile(dir_ / "t.tvx", kForever);
    BuildOptions options;
    options.debugInfo = dir_ / "t.json";
    Out sink = Out::Discard();
    testing::ScopedCwd cwd(dir_.Path());
    ASSERT_TRUE(Build(dir_ / "t.tvx", dir_ / "t.prg", options, sink, sink).ok());
  }
  // Does the initialize exchange before launching and returns the launch reply. Keys in extra are
  // added to the default arguments or replace them.
  json Launch(Adapter& a, json extra = json::object()) {
    a.Response(a.Request("initialize", {{"adapterID", "tevix"}}));
    json args = {{"program", dir_ / "t.prg"}, {"debugInfo", dir_ / "t.json"}};
    args.update(extra);
    return a.Response(a.Request("launch", args));
  }
  testing::TempDir dir_;
};

TEST_F(DapServerTest, PauseStopsARunningProgramAtItsLine) {
  Adapter a;
  ASSERT_EQ(Launch(a)["success"], true);
  a.Request("configurationDone");
  // Makes sure the program is running before the pause is sent; the reply to configurationDone is
  // skipped on the way.
  ASSERT_FALSE(a.Event("continued").is_null());
  json paused = a.Response(a.Request("pause", {{"threadId", 1}}));
  EXPECT_EQ(paused["success"], true);
  json stopped = a.Event("stopped");
  ASSERT_FALSE(stopped.is_null());
  EXPECT_EQ(stopped["body"]["reason"], "pause");
  json trace = a.Response(a.Request("stackTrace", {{"threadId", 1}}));
  int line = trace["body"]["stackFrames"][0]["line"];
  EXPECT_TRUE(line == 4 || line == 5) << trace.dump();
  json n = a.Response(a.Request("evaluate", {{"expression", "n"}}));
  EXPECT_EQ(n["success"], true) << n.dump();
  a.Response(a.Request("disconnect"));
  EXPECT_EQ(a.ExitCode(), 0);
}

TEST_F(DapServerTest, CycleLimitStopsWithTheReasonThenExitsWith3) {
  Adapter a;
  ASSERT_EQ(Launch(a, {{"maxCycles", 5000}})["success"], true);
  a.Request("configurationDone");
  json stopped = a.Event("stopped");
  ASSERT_FALSE(stopped.is_null());
  EXPECT_EQ(stopped["body"]["reason"], "exception");
  EXPECT_EQ(stopped["body"]["text"], "cycle limit of 5000 reached");
  // The cycle limit first shows up as a stop, so the state can still be inspected; the exit
  // follows only after this continue.
  a.Request("continue", {{"threadId", 1}});
  json exited = a.Event("exited");
  ASSERT_FALSE(exited.is_null());
  EXPECT_EQ(exited["body"]["exitCode"], 3);
  EXPECT_FALSE(a.Event("terminated").is_null());
  a.Response(a.Request("disconnect"));
  EXPECT_EQ(a.ExitCode(), 3);
}

TEST_F(DapServerTest, BadRequestsGetErrorResponses) {
  Adapter a;
  // The frame is valid but its body is not. No reply is checked here; the requests below show that
  // the adapter keeps serving.
  a.SendRaw("this is not JSON");
  struct Case {
    std::string command;
    json args;
    std::string message;
  };
  const Case beforeLaunch[] = {
      {"threads", json::object(), "no program is running: launch one first"},
      {"launch", {{"debugInfo", "x.json"}}, "launch: \"program\" (the .prg file) is missing"},
      {"launch",
       {{"program", "/nonexistent.prg"}, {"debugInfo", "x.json"}},
       "launch: cannot open program \"/nonexistent.prg\""},
  };
  for (const Case& c : beforeLaunch) {
    json r = a.Response(a.Request(c.command, c.args));
    ASSERT_FALSE(r.is_null()) << c.command;
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["message"], c.message);
  }
  testing::WriteFile(dir_ / "bad.json", "{\"format\": \"tevix debug information\", \"version\": 99}");
  json badInfo = a.Response(a.Request("launch", {{"program", dir_ / "t.prg"}, {"debugInfo", dir_ / "bad.json"}}));
  EXPECT_EQ(badInfo["message"], "launch: " + (dir_ / "bad.json") +
                                    ": debug information version 99 is not supported (this tevix-run reads version 1)");
  // Succeeds only if the failed launches above left no program behind in the adapter.
  ASSERT_EQ(Launch(a)["success"], true);
  // These need a launched program. In the readMemory case, 0xffff plus offset 2 gives 0x10001,
  // past the last address.
  const Case afterLaunch[] = {
      {"launch", {{"program", dir_ / "t.prg"}, {"debugInfo", dir_ / "t.json"}}, "a program is already launched"},
      {"frobnicate", json::object(), "unsupported request \"frobnicate\""},
      {"setVariable",
       {{"variablesReference", 1}, {"name", "n"}, {"value", "lots"}},
       "\"lots\" is not a number from 0 to $ffff"},
      {"readMemory",
       {{"memoryReference", "0xffff"}, {"offset", 2}, {"count", 1}},
       "readMemory: the address is outside $0000-$ffff"},
      {"setBreakpoints", {{"breakpoints", json::array()}}, "bad arguments for \"setBreakpoints\": "},
  };
  for (const Case& c : afterLaunch) {
    json r = a.Response(a.Request(c.command, c.args));
    ASSERT_FALSE(r.is_null()) << c.command;
    EXPECT_EQ(r["success"], false);
    // Compares only the beginning, because the expected setBreakpoints text stops before the
    // variable detail after the colon.
    EXPECT_EQ(r["message"].get<std::string>().substr(0, c.message.size()), c.message);
  }
  // A breakpoint after the last line with code is not verified.
  json bp = a.Response(a.Request(
      "setBreakpoints", {{"source", {{"path", dir_ / "t.tvx"}}}, {"breakpoints", json::array({{{"line", 40}}})}}));
  EXPECT_EQ(bp["body"]["breakpoints"][0]["verified"], false);
  // Disconnecting ends the session.
  a.Response(a.Request("disconnect"));
  EXPECT_EQ(a.ExitCode(), 0);
}

}  // namespace
}  // namespace tvx::debug
