// The ACME assembler: finding it, running it, and the installation hint
// shown when it is missing.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "util/out.h"
#include "util/result.h"

namespace tvx {

// Where ACME is documented and can be downloaded.
inline constexpr const char* kAcmeProjectURL = "https://sourceforge.net/projects/acme-crossass/";
inline constexpr const char* kAcmeReleasesURL = "https://sourceforge.net/projects/acme-crossass/files/";

struct PackageManagerInfo {
  std::string platform;  // e.g. "Debian/Ubuntu (apt)"
  std::string hint;      // e.g. "sudo apt-get install acme"
};

// ProbeFn tells whether a program of the given name is installed.
using ProbeFn = std::function<bool(const std::string&)>;

// The choice on Windows: Chocolatey, Scoop, then winget (wingetFound runs
// "cmd /c where winget"), else a download address.
PackageManagerInfo ChooseWindowsPackageManager(const ProbeFn& probe, const std::function<bool()>& wingetFound);

// The choice on other systems: the usual package managers in turn, else
// building from source.
PackageManagerInfo ChooseUnixPackageManager(const ProbeFn& probe, bool isMac);

// The time the package-manager probes may take, both steps together.
inline constexpr std::chrono::milliseconds kProbeDeadline{100};

// ProbeProgram looks for name with "command -v" (a shell builtin, run through
// /bin/sh with the name as an argument) and then "which", both within one
// deadline.
bool ProbeProgram(const std::string& name, std::chrono::milliseconds deadline = kProbeDeadline);

// detectPackageManager for this machine.
PackageManagerInfo DetectPackageManager();

// The full text of the error shown when ACME is missing (ANSI colours, no
// final line feed).
std::string AcmeMissingText(const PackageManagerInfo& pm);

// CheckACMEAvailable: no error when acme is on the search path, otherwise an
// error whose message is the installation hint.
Status CheckACMEAvailable();

// Files ACME writes besides the program, when named.
struct AcmeExtraOutputs {
  std::string viceLabels;  // --vicelabels FILE: labels for the VICE monitor
  std::string report;      // -r FILE: the report listing
};

// The name under which ACME is given (and names in its messages) asmFile: a
// name starting with '-' would be read as an option.
std::string AcmeFileArgument(const std::string& asmFile);

// RunACME assembles asmFile into output ("-o OUTPUT [-f cbm] [extras]
// ASMFILE"), printing the command line and the result line on out. With
// messages, what ACME prints on its standard error is collected there
// instead of shown.
Status RunACME(const std::string& asmFile, const std::string& output, bool noCbm, Out& out,
               const AcmeExtraOutputs& extra = {}, std::string* messages = nullptr);

}  // namespace tvx
