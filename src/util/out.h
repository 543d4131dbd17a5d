// Text output without C++ streams: an Out writes to a stdio stream or
// appends to a string. The programs print only through Out, so a run sets up
// no stream objects and no locale.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tvx {

struct Out {
  std::FILE* file = nullptr;      // written with fwrite when set
  std::string* text = nullptr;    // else appended to when set; with neither, output is dropped
  bool flushStdoutFirst = false;  // standard output's buffer goes out before every write and flush

  static Out ToFile(std::FILE* f) { return Out{f, nullptr, false}; }
  static Out ToString(std::string* s) { return Out{nullptr, s, false}; }
  static Out Discard() { return Out{}; }

  void Write(std::string_view s);
  // Hands the stream's buffered text to the system (a string has none).
  void Flush();
};

// An Out that collects what is written in a string of its own.
class StringOut : public Out {
 public:
  StringOut() : Out(ToString(&str_)) {}
  StringOut(const StringOut&) = delete;
  StringOut& operator=(const StringOut&) = delete;

  const std::string& Str() const { return str_; }
  void clear() { str_.clear(); }

 private:
  std::string str_;
};

// The process's standard output, buffered by stdio and flushed at exit.
Out& StdOut();
// The process's standard error, unbuffered. Writing to it flushes standard
// output first, so a console showing both shows them in the order written.
Out& StdErr();

// Points an Out (usually StdOut() or StdErr()) elsewhere for its lifetime.
class Redirect {
 public:
  Redirect(Out& target, Out to) : target_(target), saved_(target) { target = to; }
  ~Redirect() { target_ = saved_; }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  Out& target_;
  Out saved_;
};

inline Out& operator<<(Out& o, std::string_view s) {
  o.Write(s);
  return o;
}
inline Out& operator<<(Out& o, char c) {
  o.Write(std::string_view(&c, 1));
  return o;
}
// Integers in decimal.
Out& operator<<(Out& o, int v);
Out& operator<<(Out& o, long v);
Out& operator<<(Out& o, long long v);
Out& operator<<(Out& o, unsigned v);
Out& operator<<(Out& o, unsigned long v);
Out& operator<<(Out& o, unsigned long long v);

}  // namespace tvx
