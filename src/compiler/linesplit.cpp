#include "compiler/linesplit.h"

#include "util/params.h"

namespace tvx {
namespace {

struct SplitCache {
  bool valid = false;
  std::string text;                 // the text split last, when valid
  std::vector<std::string> params;  // the split, empty when it failed
  const Line* marked = nullptr;     // the line SetCompiledLine marked and split
};

thread_local SplitCache cache;

// Splits text into c.params, left empty when the split fails.
void splitParams(SplitCache& c, const std::string& text) {
  if (!ParseParamsInto(text, &c.params)) c.params.clear();
}

void splitInto(SplitCache& c, const std::string& text) {
  if (c.valid && c.text == text) return;
  c.marked = nullptr;
  splitParams(c, text);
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
  // The marked line is found by its address, so its text is not kept; the
  // split is then no longer known by text.
  c.valid = false;
  splitParams(c, line->Text);
  c.marked = line;
}

}  // namespace tvx
