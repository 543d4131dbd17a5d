/*
 * Runs many cases as one program, so a single run serves them all, then cuts its raw output apart
 * by case.
 */
#include "library_run.h"

namespace tvx::harness {

PrintedCases PrintedPerCase(const std::string& prelude, const std::vector<std::string>& cases,
                            const TvxRunOptions& options) {
  std::string src = prelude;
  // A case that prints $ff itself would be split and shift every later entry.
  for (const auto& c : cases) src += c + "\nASM\n\tlda #$ff\n\tjsr $ffd2\nENDASM\n";
  PrintedCases out{RunTvx(src, options), {}};
  if (!out.run.ok()) return out;
  std::string rest = out.run.rawOutput;
  for (size_t at = rest.find('\xff'); at != std::string::npos; at = rest.find('\xff')) {
    // Bytes A $ff $ff B $ff give "A", "", "B", so a silent case keeps its index.
    out.printed.push_back(rest.substr(0, at));
    rest.erase(0, at + 1);
  }
  if (!rest.empty()) out.printed.push_back(rest);  // printed after the last marker: a fault
  return out;
}

}  // namespace tvx::harness
