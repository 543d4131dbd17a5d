// Finding and running outside programs (the assembler and the
// package-manager probes). Programs are started directly with an argument
// vector; no shell ever parses a command string.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "util/result.h"

namespace tvx {

// FindOnPath looks name up in the directories of $PATH and returns the first
// regular file with an execute bit, or "" when there is none. Empty and
// relative entries of $PATH are skipped.
std::string FindOnPath(const std::string& name);

// RunProgram runs the program at path with args (argv[1..]), its standard
// streams shared with ours, and waits for it. Fails with "exit status N",
// "signal: NAME" or the reason it could not start.
Status RunProgram(const std::string& path, const std::vector<std::string>& args);

// RunProgramCapture runs like RunProgram, but what the program writes on
// its standard error is collected in *errText (up to a few megabytes; the
// rest is read and dropped) instead of reaching ours.
Status RunProgramCapture(const std::string& path, const std::vector<std::string>& args, std::string* errText);

// RunQuietly runs the program at path with args, its streams connected to
// /dev/null, and tells whether it ended with status zero before the deadline.
// At the deadline the program (with its process group) is killed. A program
// that cannot be started counts as a failure.
bool RunQuietly(const std::string& path, const std::vector<std::string>& args,
                std::chrono::steady_clock::time_point deadline);

// SystemErrorText is strerror(err) starting with a lower-case letter
// ("no such file or directory").
std::string SystemErrorText(int err);

}  // namespace tvx
