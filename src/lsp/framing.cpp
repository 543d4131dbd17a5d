#include "lsp/framing.h"

#include <cstdlib>

#include <algorithm>

#include "util/strings.h"

namespace tvx::lsp {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

void FrameReader::Feed(std::string_view bytes) {
  if (skipping_ > 0) {
    size_t n = std::min(skipping_, bytes.size());
    skipping_ -= n;
    bytes.remove_prefix(n);
  }
  if (pos_ > 0 && pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  }
  buffer_.append(bytes);
}

bool FrameReader::Next(Frame& frame) {
  frame = Frame{};
  if (skipping_ > 0) return false;
  // The header ends at the first empty line; a lone LF ends lines too.
  size_t end = std::string::npos, bodyStart = 0;
  for (size_t i = pos_; i < buffer_.size(); ++i) {
    if (buffer_[i] != '\n') continue;
    size_t next = i + 1;
    if (next < buffer_.size() && buffer_[next] == '\n') {
      end = i;
      bodyStart = next + 1;
      break;
    }
    if (next + 1 < buffer_.size() && buffer_[next] == '\r' && buffer_[next + 1] == '\n') {
      end = i;
      bodyStart = next + 2;
      break;
    }
  }
  if (end == std::string::npos) {
    // A header that never ends would grow the buffer without bound.
    if (buffer_.size() - pos_ > 65536) {
      pos_ = buffer_.size();
      frame.error = "message header too long";
      return true;
    }
    return false;
  }
  std::string_view header(buffer_.data() + pos_, end - pos_);
  long long length = -1;
  bool badLength = false;
  while (!header.empty()) {
    size_t nl = header.find('\n');
    std::string_view line = TrimBlanks(header.substr(0, nl));
    header = nl == std::string_view::npos ? std::string_view() : header.substr(nl + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!EqualFold(TrimBlanks(line.substr(0, colon)), "content-length")) continue;
    std::string value(TrimBlanks(line.substr(colon + 1)));
    char* stop = nullptr;
    length = value.empty() ? -1 : std::strtoll(value.c_str(), &stop, 10);
    if (value.empty() || *stop != '\0' || length < 0) badLength = true;
  }
  if (length < 0 || badLength) {
    pos_ = bodyStart;
    frame.error = "message header without a valid Content-Length";
    return true;
  }
  auto size = static_cast<size_t>(length);
  if (size > kMaxMessageBytes) {
    size_t have = buffer_.size() - bodyStart;
    if (have >= size) {
      pos_ = bodyStart + size;
    } else {
      skipping_ = size - have;
      pos_ = buffer_.size();
    }
    frame.error = "message too long";
    return true;
  }
  if (buffer_.size() - bodyStart < size) return false;
  frame.body.assign(buffer_, bodyStart, size);
  pos_ = bodyStart + size;
  if (pos_ > 1 << 20) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  return true;
}

std::string FrameMessage(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}

}  // namespace tvx::lsp
