// Pieces of the conformance test driver: chunked test files, their "###"
// expected-error annotations, the native assert module, and the test-only
// value types (hasfields, fibonacci) the scripts use.
#pragma once

#include "starlark/starlark.h"
#include "starlark/testing/mini_regex.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace starlark::testing {

struct Chunk {
  int firstLine = 1;  // line of the whole file where the chunk starts
  std::string text;    // prefixed with a newline per line before it
};

// Splits a file at every "\n---\n".
std::vector<Chunk> SplitChunks(std::string_view file);

struct Expectation {
  int line = 0;
  std::string pattern;
  std::optional<MiniRegex> re;
  bool used = false;
};

// The "###" annotations of a chunk; malformed ones are reported in *errors.
std::vector<Expectation> ParseExpectations(std::string_view text, std::vector<std::string>* errors);

// Checks one error against the expectations: returns "" if it is expected
// at its line, else a failure description.
std::string MatchError(std::vector<Expectation>* exps, int line, const std::string& msg);
// Failures for expectations that no error used.
std::vector<std::string> UnusedExpectations(const std::vector<Expectation>& exps);

// Failures recorded by the assert module of one chunk.
struct AssertLog {
  std::vector<std::string> failures;
};

// The exports of "assert.star": the `assert` module and `freeze`.
NamedValues AssertExports(std::shared_ptr<AssertLog> log);

// Constructors of the test-only types, to predeclare as "hasfields" and
// "fibonacci".
Value HasFieldsBuiltin();
Value FibonacciValue();

}  // namespace starlark::testing
