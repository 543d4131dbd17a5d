#include "driver/build.h"
#include "driver/debug_info_build.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "driver/acme.h"
#include "driver/acme_messages.h"
#include "driver/acme_report.h"
#include "driver/interrupt.h"
#include "driver/output_names.h"
#include "driver/pipeline.h"
#include "driver/process.h"
#include "driver/write_output.h"
#include "preproc/filereader.h"
#include "util/out.h"
#include "util/strings.h"

namespace tvx {
namespace {

// The last address of the program in a .prg file, or 0 when unknown.
uint16_t ProgramEnd(const std::string& prgText, bool cbm) {
  if (!cbm || prgText.size() < 3) return 0;
  unsigned load = static_cast<unsigned char>(prgText[0]) | static_cast<unsigned char>(prgText[1]) << 8;
  unsigned end = load + static_cast<unsigned>(prgText.size()) - 3;
  return end > 0xffff ? 0xffff : static_cast<uint16_t>(end);
}

Status WriteSourceMap(const std::string& reportFile, const std::string& output, bool cbm,
                      const CompiledProgram& prog, const std::string& mapFile) {
  auto report = ReadFileContent(reportFile);
  if (!report.ok()) return report.error();
  auto prg = ReadFileContent(output);
  if (!prg.ok()) return prg.error();
  auto entries = BuildSourceMap(ParseAcmeReport(*report, ProgramEnd(*prg, cbm)), prog);
  return WriteOutputText(mapFile, FormatSourceMap(entries));
}

Status WriteDebugInfo(const std::string& reportFile, const std::string& labelFile, const std::string& output,
                      bool cbm, const CompiledProgram& prog, const std::string& infoFile) {
  auto report = ReadFileContent(reportFile);
  if (!report.ok()) return report.error();
  auto labels = ReadFileContent(labelFile);
  if (!labels.ok()) return labels.error();
  auto prg = ReadFileContent(output);
  if (!prg.ok()) return prg.error();
  debug::DebugInfo info = BuildDebugInfo(prog, ParseAcmeReport(*report, ProgramEnd(*prg, cbm)), *labels, *prg);
  return WriteOutputText(infoFile, debug::FormatDebugInfo(info));
}

// The statement keyword of a source line, for notes ("IF", "SWITCH", ...).
std::string Keyword(const Line& line) {
  std::vector<std::string> words = Fields(line.text);
  return words.empty() ? "" : ToUpper(words[0]);
}

}  // namespace

Status Build(const std::string& input, const std::string& output, const BuildOptions& options, Out& out, Out& err) {
  if (Status st = CheckACMEAvailable(); !st.ok()) return st;

  // ACME would write the program over the source file.
  if (SameFile(input, output)) return Errorf("output file %s is the input file", output);

  std::string asmFile = DefaultOutputName(input, ".asm");
  // The intermediate file belongs to the build: one left from an earlier
  // run no longer matches the source when this build fails before writing
  // it, and one made by an interrupted build is not kept (unless asked to).
  // The input itself is never removed.
  bool asmIsInput = SameFile(input, asmFile);
  std::optional<RemoveOnInterrupt> asmGuard;
  if (!asmIsInput && !options.keepAsm) asmGuard.emplace(asmFile);
  auto prog = options.debugInfo.empty() ? CompileToFile(input, asmFile, out, options.optimize, true)
                                         : CompileToFileWithSymbols(input, asmFile, out, options.optimize, true);
  if (!prog.ok()) {
    if (!asmIsInput) unlink(asmFile.c_str());
    return Wrapf(prog.error(), "compilation failed: %w");
  }

  // The extra files ACME writes: the report is read for the source map and
  // removed; the label file is moved into place only when the build works.
  std::unique_ptr<TempFile> report, labels;
  AcmeExtraOutputs extra;
  const bool wantReport = !options.sourceMap.empty() || !options.debugInfo.empty();
  if (wantReport) {
    report = std::make_unique<TempFile>("");
    if (!report->GetStatus().ok()) return Wrapf(report->GetStatus().error(), "source map: %w");
    extra.report = report->Name();
  }
  if (!options.viceLabels.empty() || !options.debugInfo.empty()) {
    labels = std::make_unique<TempFile>(options.viceLabels);
    if (!labels->GetStatus().ok()) return Wrapf(labels->GetStatus().error(), "VICE labels: %w");
    extra.viceLabels = labels->Name();
  }

  // A program file that ACME made or changed in a failed or interrupted run
  // may be cut short; an untouched one is left as it was.
  RemoveIfChangedOnInterrupt prgGuard(output);
  const std::string acmeName = AcmeFileArgument(asmFile);
  for (;;) {
    std::string messages;
    Status st = RunACME(asmFile, output, options.noCbm, out, extra, &messages);
    std::vector<AcmeMessage> parsed = ParseAcmeMessages(messages);
    // Short branches of -O that do not reach: their lines are built again
    // with the branches counted in reach. Each round adds lines to a finite
    // set, so this ends.
    if (std::vector<int32_t> counted = st.ok() ? std::vector<int32_t>{} : GuessedBranchRepairs(parsed, acmeName, *prog);
        !counted.empty()) {
      prog->countedBranches.insert(counted.begin(), counted.end());
      if (Status re = RecompileProgram(*prog); !re.ok()) return Wrapf(re.error(), "compilation failed: %w");
      if (Status w = WriteOutputText(asmFile, prog->lines.Text()); !w.ok()) {
        return Wrapf(w.error(), "compilation failed: failed to write output: %w");
      }
      continue;
    }
    if (!st.ok() && options.autoLongJump) {
      std::vector<int32_t> repairs = LongJumpRepairs(parsed, acmeName, *prog);
      if (!repairs.empty()) {
        for (int32_t r : repairs) {
          prog->forcedLongJump.insert(r);
          const Line& l = prog->pre.lines[static_cast<size_t>(r)];
          out << Sprintf("info:%s:%d:%s rebuilt with long jumps; #PRAGMA _P_USE_LONG_JUMP 1 before it keeps this\n",
                         l.filename, l.lineNo, Keyword(l));
        }
        if (Status re = RecompileProgram(*prog); !re.ok()) return Wrapf(re.error(), "compilation failed: %w");
        if (Status w = WriteOutputText(asmFile, prog->lines.Text()); !w.ok()) {
          return Wrapf(w.error(), "compilation failed: failed to write output: %w");
        }
        continue;
      }
    }
    err << messages;
    ReportAcmeMessages(parsed, acmeName, *prog, err);
    err.Flush();
    if (!st.ok()) {
      if (prgGuard.Changed()) unlink(output.c_str());
      return Wrapf(st.error(), "assembly failed: %w");
    }
    break;
  }

  if (!options.debugInfo.empty()) {
    if (Status st = WriteDebugInfo(report->Name(), labels->Name(), output, !options.noCbm, *prog, options.debugInfo);
        !st.ok()) {
      return Wrapf(st.error(), "debug information: %w");
    }
    out << Sprintf("Debug information written to: %s\n", options.debugInfo);
  }
  if (labels && !options.viceLabels.empty()) {
    if (Status st = labels->MoveTo(options.viceLabels); !st.ok()) return Wrapf(st.error(), "VICE labels: %w");
    out << Sprintf("VICE labels written to: %s\n", options.viceLabels);
  }
  if (report && !options.sourceMap.empty()) {
    if (Status st = WriteSourceMap(report->Name(), output, !options.noCbm, *prog, options.sourceMap); !st.ok()) {
      return Wrapf(st.error(), "source map: %w");
    }
    out << Sprintf("Source map written to: %s\n", options.sourceMap);
  }

  if (options.keepAsm) {
    out << Sprintf("Intermediate assembly file kept: %s\n", asmFile);
    return Ok();
  }
  if (unlink(asmFile.c_str()) != 0) {
    return Wrapf(Errorf("remove %s: %s", asmFile, SystemErrorText(errno)), "failed to remove assembly file: %w");
  }
  return Ok();
}

Status Build(const std::string& input, const std::string& output, bool keepAsm, bool noCbm, Out& out) {
  BuildOptions options;
  options.keepAsm = keepAsm;
  options.noCbm = noCbm;
  return Build(input, output, options, out, StdErr());
}

}  // namespace tvx
