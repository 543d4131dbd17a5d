#include "compiler/funcparse.h"

#include "util/params.h"
#include "util/strings.h"

namespace tvx {

std::string fixIntuitiveFuncs(const std::string& text) {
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

std::string normalizeSpaces(const std::string& text) {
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

Result<std::vector<std::string>> splitFuncLine(const std::string& text) {
  return ParseParams(normalizeSpaces(fixIntuitiveFuncs(text)), "unterminated string in line");
}

Result<std::vector<std::string>> buildComplexParams(const std::vector<std::string>& words) {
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

Result<ParamSpec> parseParamSpec(const std::string& text) {
  ParamSpec spec;
  std::string target = text;
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    std::string dir = ToLower(text.substr(0, colon));
    if (dir == "in") {
      spec.Direction = DirIn;
    } else if (dir == "out") {
      spec.Direction = DirOut;
    } else if (dir == "io") {
      spec.Direction = DirIO;
    } else {
      return Errorf("invalid parameter direction: %q", dir);
    }
    target = text.substr(colon + 1);
  }
  if (target.size() >= 2 && target.front() == '{' && target.back() == '}') {
    std::string inner = target.substr(1, target.size() - 2);
    auto words = Fields(inner);
    if (words.size() < 2) return Errorf("invalid implicit declaration: %q", target);
    spec.Name = words[1];
    spec.ImplicitDecl = inner;
    return spec;
  }
  spec.Name = target;
  return spec;
}

}  // namespace tvx
