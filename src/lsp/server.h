// The language server: takes JSON-RPC messages (bodies, without their
// framing), keeps the open documents and their analyses, and sends
// responses and notifications through a callback.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "lsp/compile_diagnostics.h"
#include "lsp/source_index.h"

namespace tvx::lsp {

// What the server knows about one program (a main file and its includes).
struct ProgramState {
  std::string mainPath;
  SourceIndex index;           // of the current texts
  SourceIndex lastGood;        // of the last texts that compiled without errors
  bool haveLastGood = false;
  ProgramAnalysis analysis;    // of the current texts
  std::map<std::string, bool> published;  // files given diagnostics (true: some)
};

struct ServerOptions {
  // Where files of the embedded library are written to be opened; empty:
  // $XDG_CACHE_HOME/tevix or ~/.cache/tevix.
  std::string cacheDir;
  // Run the assembler on save when it is on the PATH.
  bool assembleOnSave = true;
};

class Server {
 public:
  using Send = std::function<void(const std::string& body)>;
  Server(Send send, ServerOptions options = {});
  ~Server();

  // Handles one message body. Malformed input gets an error response.
  void Handle(const std::string& body);
  // A frame whose header could not be read.
  void HandleBadFrame(const std::string& why);

  bool Exited() const { return exited_; }
  // 0 after shutdown and exit, 1 for an exit without shutdown.
  int ExitCode() const { return shutdown_ ? 0 : 1; }

  // The analysis kept for an open document's program (nullptr when none).
  const ProgramState* ProgramOf(const std::string& path) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  bool exited_ = false;
  bool shutdown_ = false;
};

}  // namespace tvx::lsp
