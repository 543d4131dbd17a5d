#include "driver/build.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "driver/acme.h"
#include "driver/acme_messages.h"
#include "driver/acme_report.h"
#include "driver/interrupt.h"
#include "driver/output_names.h"
#include "driver/pipeline.h"
#include "driver/process.h"
#include "driver/write_output.h"

namespace tvx {
namespace {

// A file name reserved beside `path` (or in the temporary directory when
// `path` is empty), removed again when the holder goes unless kept.
class TempFile {
 public:
  explicit TempFile(const std::string& path) {
    std::string tmpl;
    if (path.empty()) {
      const char* dir = std::getenv("TMPDIR");
      tmpl = std::string(dir && *dir ? dir : "/tmp") + "/tevix-XXXXXX";
    } else {
      size_t slash = path.rfind('/');
      tmpl = slash == std::string::npos ? "." + path + ".tmp-XXXXXX"
                                        : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp-XXXXXX";
    }
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
      error_ = Errorf("open %s: %s", path.empty() ? tmpl : path, SystemErrorText(errno));
      return;
    }
    if (!path.empty()) {
      // The file that replaces `path` gets its bits, or those of a new file.
      struct stat st {};
      mode_t mode = 0;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
      } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0644 & ~mask;
      }
      fchmod(fd, mode);
    }
    close(fd);
    name_ = name.data();
  }
  ~TempFile() {
    if (!name_.empty()) unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& name() const { return name_; }
  const Status& status() const { return error_; }
  // Moves the file to path; it is no longer removed.
  Status MoveTo(const std::string& path) {
    if (rename(name_.c_str(), path.c_str()) != 0) return Errorf("rename %s: %s", path, SystemErrorText(errno));
    name_.clear();
    return Ok();
  }

 private:
  std::string name_;
  Status error_;
};

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Errorf("open %s: %s", path, SystemErrorText(errno));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The last address of the program in a .prg file, or 0 when unknown.
uint16_t programEnd(const std::string& prgText, bool cbm) {
  if (!cbm || prgText.size() < 3) return 0;
  unsigned load = static_cast<unsigned char>(prgText[0]) | static_cast<unsigned char>(prgText[1]) << 8;
  unsigned end = load + static_cast<unsigned>(prgText.size()) - 3;
  return end > 0xffff ? 0xffff : static_cast<uint16_t>(end);
}

Status writeSourceMap(const std::string& reportFile, const std::string& output, bool cbm,
                      const CompiledProgram& prog, const std::string& mapFile) {
  auto report = readFile(reportFile);
  if (!report.ok()) return report.error();
  auto prg = readFile(output);
  if (!prg.ok()) return prg.error();
  auto entries = BuildSourceMap(ParseAcmeReport(*report, programEnd(*prg, cbm)), prog);
  std::vector<std::string> lines;
  std::istringstream text(FormatSourceMap(entries));
  for (std::string l; std::getline(text, l);) lines.push_back(l);
  return WriteOutput(mapFile, lines);
}

// The statement keyword of a source line, for notes ("IF", "SWITCH", ...).
std::string keyword(const Line& line) {
  size_t b = line.Text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = line.Text.find_first_of(" \t", b);
  std::string w = line.Text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return w;
}

}  // namespace

Status Build(const std::string& input, const std::string& output, const BuildOptions& options, std::ostream& out,
             std::ostream& err) {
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
  auto prog = CompileToFile(input, asmFile, out);
  if (!prog.ok()) {
    if (!asmIsInput) unlink(asmFile.c_str());
    return Wrapf(prog.error(), "compilation failed: %w");
  }

  // The extra files ACME writes: the report is read for the source map and
  // removed; the label file is moved into place only when the build works.
  std::unique_ptr<TempFile> report, labels;
  AcmeExtraOutputs extra;
  if (!options.sourceMap.empty()) {
    report = std::make_unique<TempFile>("");
    if (!report->status().ok()) return Wrapf(report->status().error(), "source map: %w");
    extra.report = report->name();
  }
  if (!options.viceLabels.empty()) {
    labels = std::make_unique<TempFile>(options.viceLabels);
    if (!labels->status().ok()) return Wrapf(labels->status().error(), "VICE labels: %w");
    extra.viceLabels = labels->name();
  }

  // A program file that ACME made or changed in a failed or interrupted run
  // may be cut short; an untouched one is left as it was.
  RemoveIfChangedOnInterrupt prgGuard(output);
  const std::string acmeName = AcmeFileArgument(asmFile);
  for (;;) {
    std::string messages;
    Status st = RunACME(asmFile, output, options.noCbm, out, extra, &messages);
    std::vector<AcmeMessage> parsed = ParseAcmeMessages(messages);
    if (!st.ok() && options.autoLongJump) {
      std::vector<int32_t> repairs = LongJumpRepairs(parsed, acmeName, *prog);
      if (!repairs.empty()) {
        for (int32_t r : repairs) {
          prog->forcedLongJump.insert(r);
          const Line& l = prog->pre.lines[static_cast<size_t>(r)];
          out << Sprintf("info:%s:%d:%s rebuilt with long jumps; #PRAGMA _P_USE_LONG_JUMP 1 before it keeps this\n",
                         l.Filename, l.LineNo, keyword(l));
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
    err.flush();
    if (!st.ok()) {
      if (prgGuard.Changed()) unlink(output.c_str());
      return Wrapf(st.error(), "assembly failed: %w");
    }
    break;
  }

  if (labels) {
    if (Status st = labels->MoveTo(options.viceLabels); !st.ok()) return Wrapf(st.error(), "VICE labels: %w");
    out << Sprintf("VICE labels written to: %s\n", options.viceLabels);
  }
  if (report) {
    if (Status st = writeSourceMap(report->name(), output, !options.noCbm, *prog, options.sourceMap); !st.ok()) {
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

Status Build(const std::string& input, const std::string& output, bool keepAsm, bool noCbm, std::ostream& out) {
  BuildOptions options;
  options.keepAsm = keepAsm;
  options.noCbm = noCbm;
  return Build(input, output, options, out, std::cerr);
}

}  // namespace tvx
