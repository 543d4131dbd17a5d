#include "large_program.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace tvx::bench {
namespace {

constexpr int kFunctionsPerModule = 8;

// One function of module m: a few locals, a loop of each kind, arithmetic,
// and a call of a function of the module before (or of the module's first
// function), so that every function is called.
void WriteFunction(std::vector<std::string>& out, int m, int f) {
  std::string name = fmt::format("m{}_f{}", m, f);
  out.push_back(fmt::format("// {}: adds up a little table and keeps the result", name));
  out.push_back(fmt::format("FUNC {} ( {{BYTE a}} {{BYTE b}} out:m{}_total )", name, m));
  out.push_back("  BYTE t");
  out.push_back("  BYTE i");
  out.push_back("  WORD acc");
  out.push_back("  t = a + b            // both inputs");
  out.push_back("  acc = t");
  out.push_back(fmt::format("  IF t > M{}_LIMIT", m));
  out.push_back(fmt::format("    t = M{}_LIMIT", m));
  out.push_back("  ELSE");
  out.push_back("    t = t + 1");
  out.push_back("  ENDIF");
  out.push_back("  FOR i = 1 TO b");
  out.push_back("    acc = acc + i");
  out.push_back("  NEXT");
  out.push_back("");
  out.push_back(fmt::format("  WHILE t < M{}_LIMIT", m));
  out.push_back(fmt::format("    t = t + M{}_STEP     // step up", m));
  out.push_back("    m_count++");
  out.push_back("  WEND");
  out.push_back(fmt::format("  m{}_total = acc", m));
  if (f > 0) {
    out.push_back(fmt::format("  m{}_f{}(t, {}, m{}_total)", m, f - 1, f, m));
  } else if (m > 0) {
    out.push_back(fmt::format("  m{}_f{}(t, 2, m{}_total)", m - 1, kFunctionsPerModule - 1, m - 1));
  }
  out.push_back("FEND");
  out.push_back("");
}

// A SCRIPT block that prints a few assembler lines.
void WriteScript(std::vector<std::string>& out, int m, int s) {
  out.push_back(fmt::format("// table {} of module {}, made by a script", s, m));
  out.push_back(fmt::format("LABEL m{}_table{}", m, s));
  out.push_back("SCRIPT");
  out.push_back(fmt::format("base = {}", (m * 7 + s) % 200));
  out.push_back("for i in range(4):");
  out.push_back("    print(\"\\t!8 %d, %d\" % (base + i, (base * i) % 256))");
  out.push_back("ENDSCRIPT");
  out.push_back("");
}

std::vector<std::string> Module(int m) {
  std::vector<std::string> out;
  out.push_back(fmt::format("// Module {}: generated functions for the compile benchmark.", m));
  out.push_back("// Each module has the same shape, so the cost per line stays comparable");
  out.push_back("// between a small and a large program.");
  out.push_back(fmt::format("#IFNDEF MODULE_{}", m));
  out.push_back(fmt::format("#DEFINE MODULE_{}", m));
  // The module calls into the one before; its guard makes this include cheap.
  if (m > 0) out.push_back(fmt::format("#INCLUDE \"module{}.tvx\"", m - 1));
  out.push_back(fmt::format("#DEFINE M{}_LIMIT = {}", m, 40 + m % 50));
  out.push_back(fmt::format("#DEFINE M{}_STEP = {}", m, 1 + m % 7));
  out.push_back("");
  out.push_back(fmt::format("BYTE m{}_flag = 0", m));
  out.push_back(fmt::format("WORD m{}_total = 0", m));
  out.push_back("");
  // The functions jump over their tables: GOTO past the module's code.
  out.push_back(fmt::format("GOTO m{}_end", m));
  for (int f = 0; f < kFunctionsPerModule; ++f) {
    WriteFunction(out, m, f);
    if (f % 3 == 2) WriteScript(out, m, f / 3);
  }
  out.push_back(fmt::format("LABEL m{}_end", m));
  out.push_back(fmt::format("m{}_f{}(m{}_flag, 3, m{}_total)", m, kFunctionsPerModule - 1, m, m));
  out.push_back("#IFEND");
  return out;
}

void Save(const std::string& dir, const std::string& name, const std::vector<std::string>& lines,
          ProgramInfo& info) {
  std::ofstream out(dir + "/" + name, std::ios::trunc);
  for (const auto& l : lines) out << l << '\n';
  if (!out) throw std::runtime_error("cannot write " + dir + "/" + name);
  info.sourceLines += static_cast<int>(lines.size());
  info.files++;
}

}  // namespace

ProgramInfo WriteLargeProgram(const std::string& dir, int lines) {
  ProgramInfo info;
  const int perModule = static_cast<int>(Module(1).size());
  const int modules = std::max(1, lines / perModule);
  std::vector<std::string> main{"// generated program of many modules", "#INCLUDE <c64start.tvx>",
                                "BYTE m_count = 0", ""};
  for (int m = 0; m < modules; ++m) {
    std::string name = fmt::format("module{}.tvx", m);
    Save(dir, name, Module(m), info);
    main.push_back(fmt::format("#INCLUDE \"{}\"", name));
  }
  main.push_back("ASM");
  main.push_back("\trts");
  main.push_back("ENDASM");
  Save(dir, "main.tvx", main, info);
  info.mainFile = dir + "/main.tvx";
  info.statements = 0;
  return info;
}

}  // namespace tvx::bench
