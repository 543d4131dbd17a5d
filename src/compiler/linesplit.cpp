#include "compiler/linesplit.h"

#include "util/params.h"

namespace tvx {
namespace {

struct SplitCache {
  bool valid = false;
  std::string text;                 // the text split last
  std::vector<std::string> params;  // its split, empty when it failed
  const Line* marked = nullptr;     // the line SetCompiledLine marked, holding text
};

thread_local SplitCache cache;

void splitInto(SplitCache& c, const std::string& text) {
  if (c.valid && c.text == text) return;
  c.marked = nullptr;
  if (!ParseParamsInto(text, &c.params)) c.params.clear();
  c.text = text;
  c.valid = true;
}

}  // namespace

const std::vector<std::string>& SplitOrEmpty(const Line& line) {
  SplitCache& c = cache;
  if (c.marked != &line) splitInto(c, line.Text);
  return c.params;
}

void SetCompiledLine(const Line* line) {
  SplitCache& c = cache;
  c.marked = nullptr;
  if (!line) return;
  splitInto(c, line->Text);
  c.marked = line;
}

}  // namespace tvx
