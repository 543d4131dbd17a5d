#include "compiler/funcparse.h"

#include "util/params.h"
#include "util/strings.h"

namespace tvx {

std::string FixIntuitiveFuncs(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool inString = false;
  for (char c : text) {
    if (c == '"') {
      inString = !inString;
      out += c;
    } else if (inString) {
      out += c;
    } else if (c == '(') {
      out += " ( ";
    } else if (c == ')') {
      out += " ) ";
    } else if (c == ',') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string NormalizeSpaces(const std::string& text) {
  std::string_view s = TrimSpace(text);
  std::string out;
  out.reserve(s.size());
  bool inString = false;
  bool lastBlank = false;
  for (char c : s) {
    if (c == '"') inString = !inString;
    if (!inString && (c == ' ' || c == '\t')) {
      if (!lastBlank) out += ' ';
      lastBlank = true;
      continue;
    }
    lastBlank = false;
    out += c;
  }
  return out;
}

Result<std::vector<std::string>> SplitFuncLine(const std::string& text) {
  return ParseParams(NormalizeSpaces(FixIntuitiveFuncs(text)), "unterminated string in line");
}

Result<std::vector<std::string>> BuildComplexParams(const std::vector<std::string>& words) {
  std::vector<std::string> params;
  std::string group;
  bool inGroup = false;
  for (const auto& w : words) {
    bool open = w.find('{') != std::string::npos;
    bool close = w.find('}') != std::string::npos;
    if (inGroup) {
      if (open) return MakeError("unexpected { while already in braces");
      group += ' ';
      group += w;
      if (close) {
        params.push_back(std::move(group));
        group.clear();
        inGroup = false;
      }
      continue;
    }
    if (open && !close) {
      group = w;
      inGroup = true;
    } else if (close && !open) {
      return MakeError("unexpected } without matching {");
    } else {
      params.push_back(w);
    }
  }
  if (inGroup) return MakeError("unclosed { in parameter list");
  return params;
}

Result<ParamSpec> ParseParamSpec(const std::string& text) {
  ParamSpec spec;
  std::string target = text;
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    std::string dir = ToLower(text.substr(0, colon));
    if (dir == "in") {
      spec.direction = kDirIn;
    } else if (dir == "out") {
      spec.direction = kDirOut;
    } else if (dir == "io") {
      spec.direction = kDirIo;
    } else {
      return Errorf("invalid parameter direction: %q", dir);
    }
    target = text.substr(colon + 1);
  }
  if (target.size() >= 2 && target.front() == '{' && target.back() == '}') {
    std::string inner = target.substr(1, target.size() - 2);
    auto words = Fields(inner);
    if (words.size() < 2) return Errorf("invalid implicit declaration: %q", target);
    spec.name = words[1];
    spec.implicitDecl = inner;
    return spec;
  }
  spec.name = target;
  return spec;
}

}  // namespace tvx
