#include "util/out.h"

#include <charconv>

namespace tvx {
namespace {

template <typename T>
Out& WriteDecimal(Out& o, T v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  o.Write(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
  return o;
}

}  // namespace

void Out::Write(std::string_view s) {
  if (text != nullptr) {
    text->append(s);
    return;
  }
  if (file == nullptr) return;
  if (flushStdoutFirst) std::fflush(stdout);
  if (!s.empty()) std::fwrite(s.data(), 1, s.size(), file);
}

void Out::Flush() {
  if (file == nullptr) return;
  if (flushStdoutFirst) std::fflush(stdout);
  std::fflush(file);
}

Out& StdOut() {
  static Out out = Out::ToFile(stdout);
  return out;
}

Out& StdErr() {
  static Out err = [] {
    Out o = Out::ToFile(stderr);
    o.flushStdoutFirst = true;
    return o;
  }();
  return err;
}

Out& operator<<(Out& o, int v) { return WriteDecimal(o, v); }
Out& operator<<(Out& o, long v) { return WriteDecimal(o, v); }
Out& operator<<(Out& o, long long v) { return WriteDecimal(o, v); }
Out& operator<<(Out& o, unsigned v) { return WriteDecimal(o, v); }
Out& operator<<(Out& o, unsigned long v) { return WriteDecimal(o, v); }
Out& operator<<(Out& o, unsigned long long v) { return WriteDecimal(o, v); }

}  // namespace tvx
