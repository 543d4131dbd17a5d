// Test support: compile program text in-process and capture what the
// compiler prints.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/context.h"
#include "util/result.h"

namespace tvx::testing {

struct Outcome {
  bool ok = false;
  std::vector<std::string> lines;  // the output file's lines
  std::string error;               // the returned error's message
  std::string out;                 // what was printed on standard output
  std::string err;                 // what was printed on standard error
  bool halted = false;             // the preprocessor stopped at #HALT
  // CompileProgram only: per output line, the number and text of the source
  // line it came from ({0, ""} for none).
  std::vector<std::pair<int, std::string>> origins;
};

// Compiles `source` (lines separated by '\n') as the file "test.tvx".
// Every line is a source line; no directives or blocks are processed.
Outcome CompileSourceLines(const std::string& source);

// Compiles `source` as a file (named `filename`, in a temporary directory)
// through the preprocessor with the embedded library, as the compiler does.
// Line numbers in messages are those of `source`; the file name in them is
// the temporary file's absolute path.
// With optimize, as with -O.
Outcome CompileProgram(const std::string& source, const std::string& filename = "test.tvx", bool optimize = false);

// Checks that compiling `source` (as CompileSourceLines does) stops with
// "compilation failed" and shows "Error: <message>" with the source context.
inline ::testing::AssertionResult FailsWith(const std::string& source, const std::string& message) {
  Outcome o = CompileSourceLines(source);
  if (o.ok) return ::testing::AssertionFailure() << source << ": compiled without an error";
  if (o.error != "compilation failed") {
    return ::testing::AssertionFailure() << source << ": returned " << o.error;
  }
  if (o.err.find("Error: " + message + "\n") == std::string::npos) {
    return ::testing::AssertionFailure() << source << "\nstderr was:\n" << o.err;
  }
  return ::testing::AssertionSuccess();
}

// Compiles the single line `text` with the registered statement named
// `statement`, whatever its form: the statement's own messages for lines
// the compile driver never matches to it. The code is thrown away.
Status CompileAs(const char* statement, const std::string& text, CompilerContext& ctx);

// The main code of an output: the lines between ";Main code" + empty line
// and the empty line that ends it.
std::vector<std::string> MainCode(const std::vector<std::string>& lines);

// The generated lines of the last statement (after its "; " echo comment).
std::vector<std::string> LastStatementCode(const std::vector<std::string>& lines);

// The generated lines of the last line of `fragment`, compiled (as
// CompileSourceLines does) with `closing` after it: the lines that close the
// blocks the fragment leaves open, which a program must not leave open.
std::vector<std::string> FragmentCode(const std::string& fragment, const std::string& closing);

}  // namespace tvx::testing
