#include "compiler/linesplit.h"

#include "util/params.h"

namespace tvx {
namespace {

struct SplitCache {
  bool valid = false;
  std::string text;                      // the text split last, when valid and no line is marked
  std::vector<std::string_view> params;  // the split, empty when it failed
  const Line* marked = nullptr;          // the line SetCompiledLine marked and split
};

thread_local SplitCache cache;

// Splits text into c.params, left empty when the split fails.
void SplitParams(SplitCache& c, std::string_view text) {
  if (!SplitParamViews(text, &c.params)) c.params.clear();
}

}  // namespace

const std::vector<std::string_view>& SplitOrEmpty(const Line& line) {
  SplitCache& c = cache;
  if (c.marked == &line) return c.params;
  if (!c.valid || c.marked != nullptr || c.text != line.text) {
    // The views point into the cache's own copy of the text.
    c.marked = nullptr;
    c.text = line.text;
    SplitParams(c, c.text);
    c.valid = true;
  }
  return c.params;
}

void SetCompiledLine(const Line* line) {
  SplitCache& c = cache;
  c.marked = nullptr;
  c.valid = false;
  if (!line) return;
  // The marked line is found by its address and its split points into its
  // own text, so the text is not copied.
  SplitParams(c, line->text);
  c.marked = line;
}

}  // namespace tvx
