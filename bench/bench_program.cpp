#include "bench_program.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tvx::bench {
namespace {

struct File {
  std::string name;
  std::vector<std::string> lines;
};

void Save(const std::string& dir, const File& f, ProgramInfo& info) {
  std::ofstream out(dir + "/" + f.name, std::ios::trunc);
  for (const auto& l : f.lines) out << l << '\n';
  if (!out) throw std::runtime_error("cannot write " + dir + "/" + f.name);
  info.sourceLines += static_cast<int>(f.lines.size());
  info.files++;
}

}  // namespace

ProgramInfo WriteProgram(const std::string& dir, const ProgramShape& shape) {
  ProgramInfo info;
  const int bytes = std::max(shape.statements / 10, 1);  // BYTE b0 .. : one in ten statements
  const int words = std::max(shape.statements / 30, 1);  // WORD w0 ..
  const int defines = std::max(shape.defines, 1);

  // Defines in two files, the second included from the first.
  File defs{"defs.tvx", {"// constants for the benchmark program"}};
  File defs2{"defs2.tvx", {"// more constants"}};
  for (int i = 0; i < defines; ++i) {
    File& f = i < defines / 2 ? defs : defs2;
    f.lines.push_back(fmt::format("#DEFINE DEF_{} = {}", i, (i * 37) % 256));
  }
  defs.lines.push_back("#INCLUDE \"defs2.tvx\"");

  // The statements, spread over `levels` files that include each other. An
  // ASM block is one statement of several lines.
  std::vector<std::vector<std::string>> stmts;
  stmts.reserve(static_cast<size_t>(shape.statements));
  for (int i = 0; i < bytes; ++i) stmts.push_back({fmt::format("BYTE b{} = DEF_{}", i, i % defines)});
  for (int i = 0; i < words; ++i) stmts.push_back({fmt::format("WORD w{} = {}", i, 1000 + i)});
  int nextWord = 0;
  for (int k = 0; static_cast<int>(stmts.size()) < shape.statements; ++k) {
    int a = k % bytes, b = (k * 7 + 3) % bytes;
    switch (k % 20) {
      case 0:
        stmts.push_back({"ASM", fmt::format("\tlda |b{}|", a), "\tclc", fmt::format("\tadc #${:02x}", k % 256),
                         fmt::format("\tsta |b{}|", b), "ENDASM"});
        break;
      case 5:
      case 13:
        stmts.push_back({fmt::format("w{} = b{}", nextWord++ % words, a)});
        break;
      case 9:
      case 17:
        stmts.push_back({fmt::format("b{} = DEF_{}", a, k % defines)});
        break;
      default:
        stmts.push_back({fmt::format("b{} = b{}", a, b)});
        break;
    }
  }
  info.statements = static_cast<int>(stmts.size());

  const size_t levels = static_cast<size_t>(std::max(shape.levels, 1));
  std::vector<File> parts;
  size_t per = (stmts.size() + levels - 1) / levels;
  for (size_t l = 0; l < levels; ++l) {
    File f{fmt::format("level{}.tvx", l + 1), {fmt::format("// statements, part {}", l + 1)}};
    for (size_t i = l * per; i < std::min(stmts.size(), (l + 1) * per); ++i) {
      f.lines.insert(f.lines.end(), stmts[i].begin(), stmts[i].end());
    }
    if (l + 1 < levels) f.lines.push_back(fmt::format("#INCLUDE \"level{}.tvx\"", l + 2));
    parts.push_back(std::move(f));
  }

  File main{"main.tvx",
            {"// generated benchmark program", "#INCLUDE <c64start.tvx>", "#INCLUDE \"defs.tvx\"",
             "#INCLUDE \"level1.tvx\"", "ASM", "\trts", "ENDASM"}};

  Save(dir, defs, info);
  Save(dir, defs2, info);
  for (const auto& p : parts) Save(dir, p, info);
  Save(dir, main, info);
  info.mainFile = dir + "/main.tvx";
  return info;
}

}  // namespace tvx::bench
