// Every message the code can print has an entry in docs/messages.md.
//
// What counts as a message format (all non-test `.cpp` and `.h` files under
// src/, except src/starlark, whose script errors are reported through the
// "script execution failed: " and "macro NAME: " prefixes; a file whose name
// contains "test" is test code):
//   - the string literal of the first argument of `Errorf(`, `MakeError(`
//     and `unclosed(` (the compiler's open-block errors), and of
//     `errText_ = Sprintf(` (the command-line flag errors); both branches of
//     a `?:` count, and a literal joined to more text with `+` stands for
//     itself followed by any text;
//   - tevix-run's messages (src/sim): the format of `fmt::format(` whose
//     result is returned, assigned to `stop_message_` or passed to
//     `StopByTrap(`, and a string literal returned directly (`return "..."`)
//     in src/sim/tevix_run.cpp;
//   - every printed line whose literal starts with "hint: ", "info:",
//     "Error: ", "Warning: " or "tevix-run: " or holds ": warning: " (a literal that is
//     only that prefix is not a message, nor is the bare ": warning: ",
//     which is what the language server looks for in the compiler's
//     output); such a literal followed by `<<` and not ending its line
//     stands for itself followed by the streamed text.
// In src/sim and src/debug (tevix-run's code, which formats with fmt) a
// `{...}` is a placeholder; elsewhere braces are literal text.
// Wrapping formats ending in "%w" are prefixes, documented together in one
// section, and not counted.
//
// A format has an entry when, with each placeholder (printf's `%d`, `%q`,
// `%*d`, ... and fmt's `{}`, `{:04x}`, ...) standing for one or more
// characters, it matches the whole text of a `###` heading of
// docs/messages.md. The test fails naming each format without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Token {
  enum Kind { Literal, Other } kind;
  std::string text;  // a literal's decoded value, else the source text
};

// Splits C++ source into string literals (adjacent ones joined) and other
// tokens: identifiers, numbers and single punctuation characters. Comments
// and character literals are dropped.
std::vector<Token> Tokenize(const std::string& src) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < src.size()) {
    char c = src[i];
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      i = src.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (c == '\'') {
      for (++i; i < src.size() && src[i] != '\''; ++i) {
        if (src[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '"') {
      std::string value;
      for (++i; i < src.size() && src[i] != '"'; ++i) {
        if (src[i] == '\\' && i + 1 < src.size()) {
          char e = src[++i];
          value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          value += src[i];
        }
      }
      ++i;
      if (!out.empty() && out.back().kind == Token::Literal) {
        out.back().text += value;
      } else {
        out.push_back({Token::Literal, value});
      }
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i;
      while (i < src.size() && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_')) ++i;
      out.push_back({Token::Other, src.substr(start, i - start)});
    } else {
      out.push_back({Token::Other, std::string(1, c)});
      ++i;
    }
  }
  return out;
}

struct Format {
  std::string text;
  bool openEnd = false;  // joined to more text with `+`
  std::string place;     // file:line-free origin for the failure message
};

bool Is(const std::vector<Token>& t, size_t i, const char* text) {
  return i < t.size() && t[i].kind == Token::Other && t[i].text == text;
}

// The literals of the argument starting at token `i` (up to the first
// top-level `,` or the closing parenthesis).
void ArgumentFormats(const std::vector<Token>& t, size_t i, const std::string& file, std::vector<Format>* out) {
  int depth = 0;
  for (; i < t.size(); ++i) {
    if (t[i].kind == Token::Other) {
      const std::string& s = t[i].text;
      if (s == "(" || s == "[" || s == "{") ++depth;
      if (s == ")" || s == "]" || s == "}") {
        if (depth-- == 0) return;
      }
      if (s == "," && depth == 0) return;
      continue;
    }
    out->push_back({t[i].text, Is(t, i + 1, "+"), file});
  }
}

// Every message format of one source file, by the rules at the top.
std::vector<Format> FileFormats(const std::string& src, const std::string& file) {
  const std::vector<Token> t = Tokenize(src);
  const bool sim = file.rfind("src/sim/", 0) == 0;
  std::vector<Format> out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Token::Literal) {
      const std::string& s = t[i].text;
      const bool streamed = Is(t, i + 1, "<") && Is(t, i + 2, "<") && !s.empty() && s.back() != '\n';
      for (const char* prefix : {"hint: ", "info:", "Error: ", "Warning: ", "tevix-run: "}) {
        if (s.rfind(prefix, 0) == 0 && s.size() > std::string(prefix).size() && s != std::string(prefix) + "\n") {
          out.push_back({s, streamed, file});
        }
      }
      if (s.find(": warning: ") != std::string::npos && s != ": warning: ") out.push_back({s, false, file});
      if (sim && file == "src/sim/tevix_run.cpp" && Is(t, i - 1, "return") && !s.empty()) {
        out.push_back({s, false, file});
      }
      continue;
    }
    const std::string& w = t[i].text;
    bool call = (w == "Errorf" || w == "MakeError" || w == "unclosed") && Is(t, i + 1, "(");
    bool flag = w == "errText_" && Is(t, i + 1, "=") && Is(t, i + 2, "Sprintf") && Is(t, i + 3, "(");
    // tevix-run: fmt::format( returned, kept as the stop message or
    // passed to StopByTrap(.
    size_t fmtAt = 0;
    if (sim && w == "return") fmtAt = i + 1;
    if (sim && w == "stop_message_" && Is(t, i + 1, "=")) fmtAt = i + 2;
    if (sim && w == "StopByTrap" && Is(t, i + 1, "(")) fmtAt = i + 2;
    bool simFormat = fmtAt != 0 && Is(t, fmtAt, "fmt") && Is(t, fmtAt + 3, "format") && Is(t, fmtAt + 4, "(");
    if (call) ArgumentFormats(t, i + 2, file, &out);
    if (flag) ArgumentFormats(t, i + 4, file, &out);
    if (simFormat) ArgumentFormats(t, fmtAt + 5, file, &out);
  }
  return out;
}

// Whether the file's messages are fmt formats ("{}" placeholders).
bool FmtPlaceholders(const std::string& place) {
  return place.rfind("src/sim/", 0) == 0 || place.rfind("src/debug/", 0) == 0;
}

std::string EscapeRegex(char c) {
  static const std::string kSpecial = R"(\^$.|?*+()[]{}/)";
  return kSpecial.find(c) != std::string::npos ? std::string("\\") + c : std::string(1, c);
}

// A format as a regular expression: placeholders are ".+".
std::string FormatRegex(const Format& f) {
  std::string text = f.text;
  if (size_t nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  std::string re;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      re += '%';
      ++i;
    } else if (c == '%') {
      size_t j = i + 1;
      while (j < text.size() && std::string("-+ #0").find(text[j]) != std::string::npos) ++j;
      if (j < text.size() && text[j] == '*') ++j;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
      if (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) {
        re += ".+";
        i = j;
      } else {
        re += '%';
      }
    } else if (FmtPlaceholders(f.place) && c == '{' && i + 1 < text.size() && text[i + 1] != '{') {
      size_t close = text.find('}', i);
      re += ".+";
      i = close == std::string::npos ? text.size() : close;
    } else if (FmtPlaceholders(f.place) && (c == '{' || c == '}') && i + 1 < text.size() &&
               text[i + 1] == c) {
      re += EscapeRegex(c);
      ++i;
    } else {
      re += EscapeRegex(c);
    }
  }
  if (f.openEnd) re += ".*";
  return re;
}

std::vector<std::string> Headings(const std::string& doc) {
  std::vector<std::string> out;
  std::istringstream in(doc);
  std::string line;
  bool fenced = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (!fenced && line.rfind("### ", 0) == 0) out.push_back(line.substr(4));
  }
  return out;
}

std::vector<Format> SourceFormats(const fs::path& root) {
  std::vector<Format> out;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const fs::path& p = entry.path();
    const std::string rel = fs::relative(p, root).generic_string();
    if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
    if (rel.rfind("src/starlark/", 0) == 0 || p.filename().string().find("test") != std::string::npos) continue;
    for (Format& f : FileFormats(ReadAll(p), rel)) out.push_back(std::move(f));
  }
  return out;
}

TEST(MessageCoverage, ExtractionFindsEachKindOfFormat) {
  const std::string src = R"src(
    // Errorf("in a comment");
    if (c == '"') return MakeError("plain");
    return Errorf("%s: value %d out of range "
                  "(0-%d)", name, v, max);
    return Errorf(ro ? "cannot open %q" : "cannot open %q for writing", path);
    return MakeError("NEXT: not inside FOR loop" + openWhile);
    return unclosed("Unclosed ASM block.");
    errText_ = Sprintf("bad flag syntax: %s", s);
    err << "Error: " << e.message << "\n";
    err << "Error: -i flag is required\n";
    StdErr() << Sprintf("%s:%d: warning: shift amount %d\n", f, n, a);
    if (size_t w = line.find(": warning: "); w != npos) return w;
    err << "Error: tevix lsp: unknown argument " << a << "\n";
    return Wrapf(inner, "LET: source: %w");
  )src";
  std::vector<std::string> got;
  for (const Format& f : FileFormats(src, "src/x.cpp")) got.push_back(FormatRegex(f));
  const std::vector<std::string> want = {
      "plain", ".+: value .+ out of range \\(0-.+\\)", "cannot open .+", "cannot open .+ for writing",
      "NEXT: not inside FOR loop.*", "Unclosed ASM block\\.", "bad flag syntax: .+", "Error: -i flag is required",
      ".+:.+: warning: shift amount .+", "Error: tevix lsp: unknown argument .*"};
  EXPECT_EQ(got, want);

  const std::string sim = R"src(
    if (!value) return fmt::format("option {} needs a value", name);
    stop_message_ = fmt::format("BRK at ${:04x}", pc);
    cpu.StopByTrap(fmt::format("unhandled ROM call at ${:04x}", pc));
    if (positional.empty()) return "missing PROGRAM.prg";
    return "";
  )src";
  got.clear();
  for (const Format& f : FileFormats(sim, "src/sim/tevix_run.cpp")) got.push_back(FormatRegex(f));
  EXPECT_EQ(got, (std::vector<std::string>{"option .+ needs a value", "BRK at \\$.+", "unhandled ROM call at \\$.+",
                                               "missing PROGRAM\\.prg"}));
}

TEST(MessageCoverage, FormatsMatchWholeHeadings) {
  struct Case {
    Format format;
    std::string heading;
    bool matches;
  };
  const std::vector<Case> cases = {
      {{"%s: unknown variable %q", false, "src/x.cpp"}, "LET: unknown variable \"NAME\"", true},
      {{"%s: unknown variable %q", false, "src/x.cpp"}, "LET: unknown variable", false},
      {{"value %d out of range (0-65535)", false, "src/x.cpp"}, "value VALUE out of range (0-65535)", true},
      {{"value %d out of range (0-65535)", false, "src/x.cpp"}, "LET: value VALUE out of range (0-65535)", false},
      {{"100%% done at $%04x\n", false, "src/x.cpp"}, "100% done at $ADDRESS", true},
      {{"NEXT: not inside FOR loop", true, "src/x.cpp"}, "NEXT: not inside FOR loop", true},
      {{"cycle limit of {} reached", false, "src/sim/cpu.cpp"}, "cycle limit of COUNT reached", true},
      {{"a {} b", false, "src/x.cpp"}, "a COUNT b", false},  // braces are literal outside src/sim
      {{"cannot open \"{}\"", false, "src/debug/x.cpp"}, "cannot open \"FILE\"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::regex_match(c.heading, std::regex(FormatRegex(c.format))), c.matches)
        << c.format.text << " against " << c.heading;
  }
  const std::string doc = "# T\n### one\n```text\n### not a heading\n```\n#### deeper\n### two\n";
  EXPECT_EQ(Headings(doc), (std::vector<std::string>{"one", "two"}));
}

TEST(MessageCoverage, EveryMessageFormatHasAnEntry) {
  const fs::path root = TEVIX_SOURCE_DIR;
  const std::string doc = ReadAll(root / "docs" / "messages.md");
  ASSERT_FALSE(doc.empty()) << "docs/messages.md is missing or empty";
  const std::vector<std::string> headings = Headings(doc);
  const std::vector<Format> formats = SourceFormats(root);
  ASSERT_GT(formats.size(), 100u) << "the extraction found too few formats; has the way errors are made changed?";

  std::vector<std::string> missing;
  for (const Format& f : formats) {
    const std::regex re(FormatRegex(f));
    bool found = false;
    for (const std::string& h : headings) found = found || std::regex_match(h, re);
    std::string shown = f.text.substr(0, f.text.find('\n'));
    if (!found) missing.push_back(f.place + ": " + shown);
  }
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  std::string list;
  for (const std::string& m : missing) list += "\n  " + m;
  EXPECT_TRUE(missing.empty()) << missing.size() << " message formats have no ### entry in docs/messages.md:" << list;
}

}  // namespace
