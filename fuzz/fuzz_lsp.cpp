// The language server: the input is both a byte stream of framed messages
// (cut by the framing code and handed to the server, whatever they hold)
// and the text of a document that is opened, queried with every request at
// positions spread over it, edited down to half and queried again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/framing.h"
#include "lsp/server.h"
#include "util/out.h"

namespace {

using Json = nlohmann::json;

constexpr const char* kUri = "file:///nonexistent-tevix-fuzz/main.tvx";

void Query(tvx::lsp::Server& server, std::string_view text) {
  const char* methods[] = {"textDocument/hover",         "textDocument/definition",   "textDocument/references",
                           "textDocument/completion",    "textDocument/signatureHelp", "textDocument/prepareRename",
                           "textDocument/documentSymbol"};
  // Up to 12 positions: line starts and middles, and one past the end.
  int lines = 1;
  for (char c : text) lines += c == '\n';
  int step = lines / 6 + 1;
  int id = 100;
  for (int line = 0; line <= lines; line += step) {
    for (int character : {0, 5, 1000}) {
      for (const char* m : methods) {
        Json req = {{"jsonrpc", "2.0"}, {"id", ++id}, {"method", m},
                    {"params", {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", line}, {"character", character}}},
                                {"context", {{"includeDeclaration", true}}}}}};
        server.Handle(req.dump(-1, ' ', false, Json::error_handler_t::replace));
      }
    }
  }
  Json rename = {{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "textDocument/rename"},
                 {"params", {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", 0}, {"character", 1}}}, {"newName", "renamed"}}}};
  server.Handle(rename.dump());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tvx::StdOut() = tvx::Out::Discard();
  tvx::StdErr() = tvx::Out::Discard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  tvx::lsp::ServerOptions options;
  options.cacheDir = "/tmp/tevix-fuzz-lsp-cache";
  options.assembleOnSave = false;
  tvx::lsp::Server server([](const std::string&) {}, options);
  server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");

  // 1. The input as a stream of frames.
  tvx::lsp::FrameReader reader;
  reader.Feed(input);
  tvx::lsp::Frame frame;
  for (int n = 0; n < 64 && !server.Exited() && reader.Next(frame); ++n) {
    if (frame.error.empty()) server.Handle(frame.body);
  }

  // 2. The input as a document, whole and cut in half.
  tvx::lsp::Server editor([](const std::string&) {}, options);
  editor.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
  std::string text(input);
  Json open = {{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
               {"params", {{"textDocument", {{"uri", kUri}, {"languageId", "tevix"}, {"version", 1}, {"text", text}}}}}};
  editor.Handle(open.dump(-1, ' ', false, Json::error_handler_t::replace));
  Query(editor, text);
  Json change = {{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
                 {"params", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                             {"contentChanges", Json::array({{{"range", {{"start", {{"line", 0}, {"character", 0}}},
                                                                         {"end", {{"line", 1}, {"character", 3}}}}},
                                                              {"text", text.substr(text.size() / 2)}}})}}}};
  editor.Handle(change.dump(-1, ' ', false, Json::error_handler_t::replace));
  Query(editor, text);
  return 0;
}
