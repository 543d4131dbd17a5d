#include "preproc/filereader.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "preproc/hybridfilereader.h"
#include "preproc/line.h"
#include "preproc/pathutil.h"
#include "preproc/preproc.h"
#include "util/out.h"
#include "util/readfile.h"
#include "util/strings.h"

namespace tvx {

std::vector<std::string_view> SplitLineViews(std::string_view content, size_t maxLines) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    size_t lf = content.find('\n', start);
    if (lines.size() + 1 >= maxLines) lf = std::string_view::npos;
    if (lf == std::string_view::npos) {
      lines.push_back(content.substr(start));
      return lines;
    }
    lines.push_back(content.substr(start, lf - start));
    start = lf + 1;
  }
}

std::vector<std::string> SplitLines(std::string_view content) {
  std::vector<std::string_view> views = SplitLineViews(content);
  return std::vector<std::string>(views.begin(), views.end());
}

SourceFilePtr NewSourceFile(std::string name, std::string content) {
  auto f = std::make_shared<SourceFile>();
  f->name = std::move(name);
  f->content = std::move(content);
  // Past the line limit the preprocessor stops with an error, so a file of
  // millions of empty lines is not split further: its views would take
  // sixteen times its size.
  f->lines = SplitLineViews(f->content, kMaxSourceLines + 1);
  return f;
}

Line LineFromText(std::string text, std::string filename, int lineNo) {
  auto f = std::make_shared<SourceFile>();
  f->name = std::move(filename);
  f->content = std::move(text);
  Line l;
  l.rawText = f->content;
  l.text = TrimRight(f->content, " \t");
  l.filename = f->name;
  l.lineNo = lineNo;
  l.file = std::move(f);
  return l;
}

Result<FileLines> FileReader::ReadLines(const std::string& spec, const std::string& dir) {
  Result<SourceFilePtr> file = ReadFile(spec, dir);
  if (!file.ok()) return file.error();
  const SourceFile& f = **file;
  return FileLines{std::vector<std::string>(f.lines.begin(), f.lines.end()), f.name};
}

bool IsAngleBracketSpec(std::string_view spec) {
  return !spec.empty() && spec.front() == '<' && spec.back() == '>';
}

std::string AngleBracketName(std::string_view spec) {
  std::string_view name = spec.size() >= 2 ? spec.substr(1, spec.size() - 2) : std::string_view();
  const char* ws = " \t\n\v\f\r";
  size_t b = name.find_first_not_of(ws);
  if (b == std::string_view::npos) return "";
  size_t e = name.find_last_not_of(ws);
  return std::string(name.substr(b, e - b + 1));
}

namespace {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The system's reason in lower case, as in "no such file or directory".
std::string Reason(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string TrimQuotes(const std::string& spec) {
  size_t b = spec.find_first_not_of("\"'");
  if (b == std::string::npos) return "";
  size_t e = spec.find_last_not_of("\"'");
  return spec.substr(b, e - b + 1);
}

}  // namespace

Result<std::string> ReadFileContent(const std::string& path) {
  std::string content;
  switch (ReadWholeFile(path, &content)) {
    case ReadFileStatus::OpenFailed: return Errorf("open %s: %s", path, Reason(errno));
    case ReadFileStatus::ReadFailed: return Errorf("read %s: %s", path, Reason(errno));
    case ReadFileStatus::Ok: break;
  }
  return content;
}

Result<std::string> DiskFileReader::ResolvePath(const std::string& spec, const std::string& dir) const {
  if (spec.empty()) return Errorf("empty include path");
  if (IsAngleBracketSpec(spec)) {
    if (libPath_.empty()) return Errorf("TVXLIBPATH not set for angle-bracket include");
    std::string path = JoinPath(libPath_, AngleBracketName(spec));
    if (!PathExists(path)) return Errorf("library include not found: %s", path);
    return path;
  }
  std::string path = JoinPath(dir, TrimQuotes(spec));
  if (!PathExists(path)) return Errorf("include not found: %s", path);
  return path;
}

Result<SourceFilePtr> DiskFileReader::ReadFile(const std::string& spec, const std::string& dir) {
  Result<std::string> resolved = ResolvePath(spec, dir);
  if (!resolved.ok()) return resolved.error();
  Result<std::string> abs = AbsolutePath(*resolved);
  if (!abs.ok()) return abs.error();
  auto it = cache_.find(*abs);
  if (it != cache_.end()) return it->second;
  Result<std::string> content = ReadFileContent(*abs);
  if (!content.ok()) return content.error();
  SourceFilePtr file = NewSourceFile(*abs, std::move(*content));
  cache_.emplace(std::move(*abs), file);
  return file;
}

std::unique_ptr<FileReader> NewDefaultFileReader(Out& out) {
  const char* lib = std::getenv("TVXLIBPATH");
  if (lib != nullptr && *lib != '\0') {
    out << "Using external library from: " << lib << '\n';
    return std::make_unique<DiskFileReader>(lib);
  }
  out << "Using embedded standard library" << '\n';
  return NewHybridFileReader();
}

std::unique_ptr<FileReader> NewDefaultFileReader() { return NewDefaultFileReader(StdOut()); }

}  // namespace tvx
