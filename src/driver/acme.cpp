#include "driver/acme.h"

#include <sys/stat.h>

#include <chrono>

#include "driver/process.h"

namespace tvx {
namespace {

std::string JoinArgs(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) {
    if (!s.empty()) s += ' ';
    s += a;
  }
  return s;
}

}  // namespace

PackageManagerInfo ChooseWindowsPackageManager(const ProbeFn& probe, const std::function<bool()>& wingetFound) {
  if (probe("choco")) return {"Windows (Chocolatey)", "choco install acme"};
  if (probe("scoop")) return {"Windows (Scoop)", "scoop install acme"};
  if (wingetFound()) return {"Windows (winget)", "winget install acme"};
  return {"Windows", std::string("Download binary from: ") + kAcmeReleasesURL};
}

PackageManagerInfo ChooseUnixPackageManager(const ProbeFn& probe, bool isMac) {
  const std::string fromSource = std::string("build ACME from source: ") + kAcmeReleasesURL;
  if (isMac) {
    if (probe("brew")) return {"macOS (Homebrew)", "brew install acme"};
    return {"macOS", "install Homebrew (https://brew.sh), then: brew install acme"};
  }
  if (probe("apt-get")) return {"Debian/Ubuntu (apt)", "sudo apt-get install acme"};
  if (probe("dnf")) return {"Fedora (dnf)", "sudo dnf install gcc make, then " + fromSource};
  if (probe("pacman")) return {"Arch Linux (pacman)", "sudo pacman -S --needed base-devel, then " + fromSource};
  if (probe("brew")) return {"Linux (Homebrew)", "brew install acme"};
#ifdef __linux__
  return {"Linux", fromSource};
#else
  return {"this system", fromSource};
#endif
}

bool ProbeProgram(const std::string& name, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The name travels as a positional parameter; the script text is fixed.
  if (RunQuietly("/bin/sh", {"-c", "command -v \"$1\"", "sh", name}, deadline)) return true;
  std::string which = FindOnPath("which");
  return !which.empty() && RunQuietly(which, {name}, deadline);
}

PackageManagerInfo DetectPackageManager() {
#ifdef _WIN32
  return ChooseWindowsPackageManager([](const std::string& n) { return ProbeProgram(n); }, [] {
    std::string cmd = FindOnPath("cmd");
    return !cmd.empty() &&
           RunQuietly(cmd, {"/c", "where", "winget"}, std::chrono::steady_clock::now() + kProbeDeadline);
  });
#elif defined(__APPLE__)
  return ChooseUnixPackageManager([](const std::string& n) { return ProbeProgram(n); }, true);
#else
  return ChooseUnixPackageManager([](const std::string& n) { return ProbeProgram(n); }, false);
#endif
}

std::string AcmeMissingText(const PackageManagerInfo& pm) {
  const char* red = "\x1b[31m";
  const char* yellow = "\x1b[33m";
  const char* reset = "\x1b[0m";
  std::string text;
  text += Sprintf("%sACME assembler not found in PATH%s\n\n", red, reset);
  text += "tevix requires ACME (Cross-Assembler) to create executable files.\n\n";
  text += Sprintf("%sInstallation options for %s:%s\n", yellow, pm.platform, reset);
  text += Sprintf("  %s\n\n", pm.hint);
  text += "Or use compile mode to generate assembly only:\n";
  text += "  tevix compile -i program.tvx\n\n";
  text += "For manual download or more information:\n";
  text += std::string("  ") + kAcmeProjectURL;
  return text;
}

Status CheckACMEAvailable() {
  if (!FindOnPath("acme").empty()) return Ok();
  return MakeError(AcmeMissingText(DetectPackageManager()));
}

std::string AcmeFileArgument(const std::string& asmFile) {
  return !asmFile.empty() && asmFile[0] == '-' ? "./" + asmFile : asmFile;
}

Status RunACME(const std::string& asmFile, const std::string& output, bool noCbm, Out& out,
               const AcmeExtraOutputs& extra, std::string* messages) {
  std::string acme = FindOnPath("acme");
  if (acme.empty()) return Errorf("acme assembler not found in PATH");

  std::vector<std::string> args = {"-o", output};
  if (!noCbm) {
    args.push_back("-f");
    args.push_back("cbm");
  }
  if (!extra.viceLabels.empty()) {
    args.push_back("--vicelabels");
    args.push_back(extra.viceLabels);
  }
  if (!extra.report.empty()) {
    args.push_back("-r");
    args.push_back(extra.report);
  }
  args.push_back(AcmeFileArgument(asmFile));

  out << Sprintf("Running ACME assembler: %s %s\n", acme, JoinArgs(args));
  out.Flush();
  // ACME ends with exit code 0 when it cannot open its output file, so a
  // run counts only when the file is there and new.
  struct stat before {};
  const bool existed = stat(output.c_str(), &before) == 0;
  Status st = messages ? RunProgramCapture(acme, args, messages) : RunProgram(acme, args);
  if (!st.ok()) return Wrapf(st.error(), "acme failed: %w");
  struct stat after {};
  if (stat(output.c_str(), &after) != 0 ||
      (existed && after.st_ino == before.st_ino && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
       after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)) {
    return Errorf("acme failed: the output file %q was not written", output);
  }
  out << Sprintf("Assembled to: %s\n", output);
  return Ok();
}

}  // namespace tvx
