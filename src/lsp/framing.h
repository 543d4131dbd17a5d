// The base protocol's framing: every message is a header block
// ("Content-Length: N", CRLF-terminated lines, an empty line) and N bytes of
// JSON text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::lsp {

// Largest message body taken; a longer one is skipped with an error.
inline constexpr size_t kMaxMessageBytes = size_t{64} << 20;

// One frame taken from the input: its body, or what was wrong with its header.
struct Frame {
  std::string body;
  std::string error;  // not empty: the header was bad and the frame was skipped
};

// Cuts a byte stream into frames. Bytes arrive in pieces of any size.
class FrameReader {
 public:
  void Feed(std::string_view bytes);
  // The next complete frame; false when more bytes are needed.
  bool Next(Frame& frame);

 private:
  std::string buffer_;
  size_t pos_ = 0;       // start of the unread bytes
  size_t skipping_ = 0;  // body bytes still to drop of a frame that is too long
};

// The frame of a body.
std::string FrameMessage(std::string_view body);

}  // namespace tvx::lsp
