// The statement interface and the ordered registry of statements. A
// statement is a description (its keywords and the shapes of its lines)
// and a pair of plain functions: parse, which turns a line into the
// statement's record, and generate, which turns the record into code.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "compiler/asmlines.h"
#include "preproc/line.h"
#include "util/result.h"

namespace tvx {

struct CompilerContext;

// A source line with its parameters, split once by the compile driver.
struct SplitLine {
  const Line& line;
  // The parameters: views into line.Text; empty when the split failed (an
  // unterminated string).
  const std::vector<std::string_view>& params;

  size_t size() const { return params.size(); }
  std::string_view operator[](size_t i) const { return params[i]; }
};

// Sets of parameter counts. Bit n: lines split into n parameters (bit 63:
// 63 or more; bit 0 also stands for a line whose split failed).
inline constexpr uint64_t kAnyParamCount = ~uint64_t{0};
inline constexpr uint64_t ParamCount(size_t n) { return uint64_t{1} << (n < 63 ? n : 63); }

// What the lines of a statement look like: the only place that states its
// keywords. A line is the statement's when it has the keyword form or the
// short form.
struct StatementSpec {
  // The statement's name, as its messages begin.
  const char* name = "";
  // The keyword form: the first parameter is one of these upper-case words,
  // in any case, and the line has one of keywordCounts parameters. No
  // keywords: no keyword form.
  std::vector<const char*> keywords;
  uint64_t keywordCounts = kAnyParamCount;
  // The form without a keyword ("x++", "a = b + c", "name(args)"): a line
  // of one of shortCounts parameters that matches accepts. matches looks at
  // the split and the context only and changes nothing.
  uint64_t shortCounts = 0;
  bool (*matches)(const SplitLine&, const CompilerContext&) = nullptr;
};

// What the compile driver does between parsing a line and generating its
// code: checks what the parse opened and echoes the line in the output.
struct AfterParse {
  Status (*call)(void* arg);
  void* arg;
  Status operator()() const { return call(arg); }

  // The step f (a callable that outlives the AfterParse).
  template <typename F>
  static AfterParse Of(F& f) {
    return {[](void* a) -> Status { return (*static_cast<F*>(a))(); }, &f};
  }
};

// Parses the line, runs after, then appends the line's code to out.
using CompileStatementFn = Status (*)(const SplitLine& line, CompilerContext& ctx, const AfterParse& after,
                                      AsmLines& out);

struct Statement {
  StatementSpec spec;
  CompileStatementFn compile;
};

// The compile step of a parse/generate pair. Parse is
//   Result<Record> (const SplitLine&, CompilerContext&)
// and Generate either
//   Status (const Record&, CompilerContext&, AsmLines&)            or
//   Result<std::vector<std::string>> (const Record&, CompilerContext&).
// The record lives from the parse to the end of the generation only.
template <auto Parse, auto Generate>
Status CompileParsed(const SplitLine& line, CompilerContext& ctx, const AfterParse& after, AsmLines& out) {
  auto record = Parse(line, ctx);
  if (!record) return record.error();
  TVX_RETURN_IF_ERROR(after());
  using Record = std::remove_cvref_t<decltype(*record)>;
  if constexpr (std::is_invocable_v<decltype(Generate), const Record&, CompilerContext&, AsmLines&>) {
    return Generate(*record, ctx, out);
  } else {
    auto lines = Generate(*record, ctx);
    if (!lines) return lines.error();
    out.Add(*lines);
    return Ok();
  }
}

// The record of a statement whose line leaves nothing to its generation:
// its parse checks the line and makes its changes to the context.
struct NoRecord {};
inline Status GenerateNothing(const NoRecord&, CompilerContext&, AsmLines&) { return Ok(); }

// A statement made of its description and its parse/generate pair.
template <auto Parse, auto Generate>
Statement MakeStatement(StatementSpec spec) {
  return Statement{std::move(spec), &CompileParsed<Parse, Generate>};
}

class StatementRegistry {
 public:
  // Adds a statement after those registered; fails, adding nothing, when
  // one of its keywords is already another statement's.
  Status Register(Statement s);
  const std::vector<Statement>& Statements() const { return statements_; }
  // The statement of that name; nullptr if none.
  const Statement* Named(std::string_view name) const;

  // The first statement, in the order registered, whose keyword form or
  // short form the line has; nullptr if none does.
  const Statement* Find(const SplitLine& line, const CompilerContext& ctx) const;

 private:
  std::vector<Statement> statements_;
  // Per parameter count (as ParamCount's bit), the statements that take
  // it in either form, in the order registered.
  std::array<std::vector<uint32_t>, 64> byCount_;
};

}  // namespace tvx
