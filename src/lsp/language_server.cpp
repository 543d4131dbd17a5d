#include "lsp/language_server.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "lsp/framing.h"
#include "lsp/server.h"

namespace tvx::lsp {
namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int RunLanguageServer(const std::vector<std::string>& args, Out& out, Out& err) {
  for (const std::string& a : args) {
    // Editors' clients add --stdio; standard input and output are all there is.
    if (a != "--stdio") {
      err << "Error: tevix lsp: unknown argument " << a << "\n";
      err << "Usage: tevix lsp [--stdio]\n";
      return 2;
    }
  }
  // The protocol gets standard output to itself: anything else that would
  // be printed there goes to standard error.
  out.Flush();
  int protocol = dup(1);
  if (protocol < 0 || dup2(2, 1) < 0) {
    err << "Error: tevix lsp: cannot set up standard output\n";
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  bool broken = false;
  Server server([&](const std::string& body) {
    if (!broken && !WriteAll(protocol, FrameMessage(body))) broken = true;
  });
  FrameReader reader;
  std::string buf(65536, '\0');
  while (!server.Exited() && !broken) {
    ssize_t n = ::read(0, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reader.Feed(std::string_view(buf.data(), static_cast<size_t>(n)));
    Frame frame;
    while (!server.Exited() && reader.Next(frame)) {
      if (!frame.error.empty()) {
        server.HandleBadFrame(frame.error);
      } else {
        server.Handle(frame.body);
      }
    }
  }
  close(protocol);
  return server.Exited() ? server.ExitCode() : 1;
}

}  // namespace tvx::lsp
