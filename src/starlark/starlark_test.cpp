// Tests of the interpreter's API and of the limits that keep scripts from
// running forever, exhausting memory or overflowing the stack. The language
// itself is covered by the conformance scripts (conformance_test.cpp).
#include "starlark/starlark.h"

#include "starlark/heap.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

namespace starlark {
namespace {

struct Outcome {
  ExecResult result;
  std::string output;
};

// Runs a source under the name script.star, which is why expected errors begin with it. Output
// printed before a failure is kept. A step limit of 0 lifts the limit, while the memory limit
// stays at its default.
Outcome Exec(std::string_view src, const NamedValues& predeclared = {}, int64_t maxSteps = 1000000) {
  Outcome run;
  Options opts;
  opts.maxSteps = maxSteps;
  // The callback holds a reference to the local outcome, so it is meant to be called only while
  // ExecFile runs.
  PrintFn print = [&run](std::string_view msg) {
    run.output.append(msg);
    run.output += '\n';
  };
  run.result = ExecFile("script.star", src, predeclared, print, opts);
  return run;
}

TEST(ExecFileTest, GlobalsPrintAndPredeclared) {
  Outcome run = Exec("n = count * 2\nmsg = 'hi ' + who\nprint(msg, n, sep='|')\ndef f(): return 1\n",
                 {{"count", MakeInt(21)}, {"who", MakeString("there")}});
  ASSERT_TRUE(run.result.ok) << run.result.error;
  // The separator replaces the default space, and the line break comes from the callback in Exec,
  // not from the script.
  EXPECT_EQ(run.output, "hi there|42\n");
  // Three globals are expected, since a def binds a name just like an assignment. The fatal check
  // guards the indexing below, which relies on definition order: n, msg, f.
  ASSERT_EQ(run.result.globals.size(), 3u);
  EXPECT_EQ(run.result.globals[0].first, "n");
  EXPECT_EQ(Repr(run.result.globals[0].second), "42");
  EXPECT_EQ(Str(run.result.globals[1].second), "hi there");
  EXPECT_EQ(TypeName(run.result.globals[2].second), std::string("function"));
}

// A library's globals serve later runs; being frozen, they cannot be changed.
TEST(ExecFileTest, LibraryGlobalsAreFrozenAndReusable) {
  // total calls sum_list, which is defined after it. That works because the name is looked up when
  // total runs, by which time the whole file has been executed.
  Outcome lib = Exec("table = [1, 2]\ndef lo(x):\n    return x % 256\ndef total():\n    return sum_list(table)\n"
                 "def sum_list(l):\n    s = 0\n    for x in l:\n        s += x\n    return s\n");
  ASSERT_TRUE(lib.result.ok) << lib.result.error;

  Outcome use = Exec("print(lo(0x1234), total())\n", lib.result.globals);
  ASSERT_TRUE(use.result.ok) << use.result.error;
  // 0x1234 is 4660, and 4660 % 256 is 0x34, or 52. The list [1, 2] sums to 3.
  EXPECT_EQ(use.output, "52 3\n");

  Outcome mutate = Exec("def main():\n    table.append(3)\nmain()\n", lib.result.globals);
  EXPECT_FALSE(mutate.result.ok);
  // The position is that of the opening parenthesis of the call: four spaces, then table in
  // columns 5 to 9, the dot, append in 11 to 16, and the parenthesis in 17.
  EXPECT_EQ(mutate.result.error, "script.star:2:17: append: cannot append to frozen list");
}

// Checks phase and position together, one source or more per phase. Errors in an operation point
// at its operator or bracket, not at the start of the statement.
TEST(ExecFileTest, ErrorsCarryPositions) {
  struct Case {
    const char* src;
    ErrorPhase phase;
    const char* error;
  };
  // In the first source the newline token sits in column 8, just after the plus in column 7. In
  // the last, the second bracket is in column 8, and a one-element list accepts the indexes -1 to
  // 0.
  const Case cases[] = {
      {"x = 1 +\n", ErrorPhase::Syntax, "script.star:1:8: got newline, want primary expression"},
      {"def f():\n    return y\n", ErrorPhase::Resolve, "script.star:2:12: undefined: y"},
      {"def f():\n    return 1 // 0\nf()\n", ErrorPhase::Runtime, "script.star:2:14: floored division by zero"},
      {"x = [1][5]\n", ErrorPhase::Runtime, "script.star:1:8: list index 5 out of range [-1:0]"},
  };
  for (const auto& c : cases) {
    Outcome run = Exec(c.src);
    EXPECT_FALSE(run.result.ok) << c.src;
    EXPECT_EQ(run.result.phase, c.phase) << c.src;
    EXPECT_EQ(run.result.error, c.error) << c.src;
  }
  Outcome run = Exec("def f():\n    fail('boom')\nf()\n");
  EXPECT_EQ(run.result.message, "fail: boom");
  EXPECT_EQ(run.result.line, 2);
  EXPECT_EQ(run.result.col, 9);
}

TEST(DialectTest, RejectedConstructs) {
  struct Case {
    const char* src;
    const char* error;
  };
  // The expected texts are fragments, looked up anywhere in the message. Recursion is tried both
  // directly and through a second function, and load is refused because Exec leaves Options::load
  // empty.
  const Case cases[] = {
      {"def f():\n    while True:\n        pass\n", "this Starlark dialect does not support while loops"},
      {"for x in [1]:\n    pass\n", "for loop not within a function"},
      {"if True:\n    pass\n", "if statement not within a function"},
      {"x = 1\nx = 2\n", "cannot reassign global x declared at script.star:1:1"},
      {"x = 1\nx += 2\n", "cannot reassign global x declared at script.star:1:1"},
      {"def f():\n    pass\ndef f():\n    pass\n", "cannot reassign global f"},
      {"def f(n):\n    return f(n - 1) if n else 0\nf(3)\n", "function f called recursively"},
      {"def a():\n    b()\ndef b():\n    a()\na()\n", "function a called recursively"},
      {"load('assert.star', 'assert')\n", "load statements are not available"},
  };
  for (const auto& c : cases) {
    Outcome run = Exec(c.src);
    EXPECT_FALSE(run.result.ok) << c.src;
    EXPECT_NE(run.result.message.find(c.error), std::string::npos) << c.src << " -> " << run.result.error;
  }
  // set is part of the dialect; if/for/break inside functions are fine.
  Outcome ok = Exec("def f():\n    s = set([3, 1, 3])\n    for x in s:\n        if x > 1:\n            break\n    return s\n"
                "print(f(), type(f()))\n");
  ASSERT_TRUE(ok.result.ok) << ok.result.error;
  // The duplicate 3 is dropped and insertion order kept. The loop breaks on its first element,
  // since 3 is greater than 1.
  EXPECT_EQ(ok.output, "set([3, 1]) set\n");
}

TEST(StepLimitTest, LoopsComprehensionsAndCallsCount) {
  const char* kCancelled = "Starlark computation cancelled: too many steps";
  // Each source would need about 2^40 iterations, so it can end in reasonable time only by being
  // stopped. The nested loops get there as 2^20 times 2^20, with neither range large by itself.
  const char* srcs[] = {
      "def f():\n    for i in range(1 << 40):\n        pass\nf()\n",
      "x = [i for i in range(1 << 40)]\n",
      "def g():\n    for i in range(1 << 20):\n        for j in range(1 << 20):\n            pass\ng()\n",
      "def h(x):\n    return x\ndef f():\n    for i in range(1 << 40):\n        h(i)\nf()\n",
  };
  for (const char* src : srcs) {
    Outcome run = Exec(src);
    EXPECT_FALSE(run.result.ok) << src;
    EXPECT_EQ(run.result.message, kCancelled) << src;
  }
  // The limit can be raised, lowered or lifted.
  const char* loop = "def f():\n    n = 0\n    for i in range(2000000):\n        n += 1\n    return n\nprint(f())\n";
  // Two million iterations with one statement each cost about four million steps, which is over
  // the default of one million and under the ten million allowed further down.
  EXPECT_FALSE(Exec(loop).result.ok);
  Outcome unlimited = Exec(loop, {}, 0);
  ASSERT_TRUE(unlimited.result.ok) << unlimited.result.error;
  EXPECT_EQ(unlimited.output, "2000000\n");
  EXPECT_TRUE(Exec(loop, {}, 10000000).result.ok);
  // A hundred iterations already exceed a limit of 50, so a small limit is honoured too.
  EXPECT_EQ(Exec("def f():\n    for i in range(100):\n        pass\nf()\n", {}, 50).result.message, kCancelled);
}

TEST(LimitsTest, HugeValuesFailCleanly) {
  struct Case {
    const char* src;
    const char* error;
  };
  // Doubling 64 times would give 2^64 characters or elements. The range given to all starts at 1
  // because a leading 0 is false and would end the search at once. In the join and str cases the
  // list repeats one 16 MiB string, so the values are small and only the result would reach 2^30
  // characters.
  const Case cases[] = {
      {"x = 'x' * 10000000000000\n", "repeat count 10000000000000 too large"},
      {"x = [0] * (1 << 30)\n", "excessive repeat (1 * 1073741824 elements)"},
      {"x = 'ab' * (1 << 30)\n", "excessive repeat (2 * 1073741824 elements)"},
      {"x = list(range(1000000000000))\n", "too many elements"},
      {"x = sorted(range(1000000000000))\n", "too many elements"},
      {"x = tuple(range(1 << 40))\n", "too many elements"},
      {"x = all(range(1, 1 << 40))\n", "too many elements"},
      {"x = set(range(1 << 40))\n", "too many elements"},
      {"def f():\n    s = 'x'\n    for i in range(64):\n        s = s + s\nf()\n", "string too large"},
      {"def f():\n    l = [0]\n    for i in range(64):\n        l.extend(l)\nf()\n", "too many elements"},
      {"def f():\n    n = 3\n    for i in range(64):\n        n = n * n\nf()\n", "int too large"},
      {"x = 1 << 100000\n", "shift count too large"},
      {"x = ''.join(['x' * (1 << 24)] * 64)\n", "string too large"},
      {"x = str([['x' * (1 << 24)] * 8] * 8)\n", "string too large"},
      {"x = int('9' * 1000000)\n", "int too large"},
  };
  for (const auto& c : cases) {
    Outcome run = Exec(c.src);
    EXPECT_FALSE(run.result.ok) << c.src;
    EXPECT_NE(run.result.message.find(c.error), std::string::npos) << c.src << " -> " << run.result.error;
  }
}

// Many values, each within bounds, cannot together exceed the memory budget.
TEST(LimitsTest, MemoryBudget) {
  Options opts;
  // Steps are unlimited here, so that memory is what stops the scripts.
  opts.maxSteps = 0;
  // 64 MiB. The first script adds strings of just over 4 MiB, so it should be stopped after about
  // 16 of its 100 rounds. The third holds many tiny values instead, which tests that the cost of
  // small values is counted.
  opts.maxMemory = 64 << 20;
  PrintFn print = [](std::string_view) {};
  const char* srcs[] = {
      "def f():\n    l = []\n    for i in range(100):\n        l.append('x' * (1 << 22) + str(i))\nf()\n",
      "def f():\n    l = []\n    for i in range(100):\n        l.append([i] * 1000000)\nf()\n",
      "def f():\n    d = {}\n    for i in range(10000000):\n        d[i] = (i,)\nf()\n",
  };
  for (const char* src : srcs) {
    ExecResult r = ExecFile("script.star", src, {}, print, opts);
    EXPECT_FALSE(r.ok) << src;
    EXPECT_NE(r.message.find("cancelled: too much memory"), std::string::npos) << r.error;
  }
  // Memory is returned when values are dropped, so churn is fine.
  ExecResult ok = ExecFile("script.star",
                           "def f():\n    for i in range(100):\n        s = 'x' * (1 << 22)\n        l = [s] * 100000\nf()\n",
                           {}, print, opts);
  // The loop creates 100 strings of 4 MiB, about 400 MiB in total and far over the budget. It
  // passes because each round rebinds s and l, which releases the previous pair.
  EXPECT_TRUE(ok.ok) << ok.error;
}

TEST(LimitsTest, DeepSourceNestingIsASyntaxError) {
  // Brackets, unary operators and braces are each nested far past the limit. The last source never
  // closes its braces, so the depth error has to come before the missing ones are noticed.
  const std::string deep[] = {
      std::string(100000, '(') + "1" + std::string(100000, ')') + "\n",
      "x = " + std::string(100000, '[') + std::string(100000, ']') + "\n",
      "x = " + std::string(100000, '-') + "1\n",
      "x = " + std::string(50000, '{') + "\n",
  };
  for (const auto& src : deep) {
    Outcome run = Exec(src);
    EXPECT_FALSE(run.result.ok);
    // The phase shows that the parser stops the source, before resolving or running it.
    EXPECT_EQ(run.result.phase, ErrorPhase::Syntax);
    EXPECT_NE(run.result.message.find("nested too deeply"), std::string::npos) << run.result.error;
  }
  std::string comp = "x = [0";
  // Each clause gets its own variable, a0, a1 and so on. The clauses stand side by side in the
  // text, yet their number counts as nesting.
  for (int i = 0; i < 5000; ++i) comp += " for a" + std::to_string(i) + " in [1]";
  Outcome clauses = Exec(comp + "]\n");
  EXPECT_NE(clauses.result.message.find("nested too deeply"), std::string::npos) << clauses.result.error;
  // A chain of additions has no brackets, but addition groups to the left, so each term puts the
  // earlier ones a level deeper.
  std::string chain = "x = 1";
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  Outcome run = Exec(chain + "\n");
  EXPECT_FALSE(run.result.ok);
  EXPECT_NE(run.result.message.find("expression nested too deeply"), std::string::npos) << run.result.error;
  // Moderate nesting is fine.
  Outcome ok = Exec("x = " + std::string(100, '(') + "1" + std::string(100, ')') + "\nprint(x)\n");
  EXPECT_TRUE(ok.result.ok) << ok.result.error;
}

// Runs fn on a thread whose stack is `bytes` large (the default for threads
// on some platforms is 1 MiB).
void RunOnSmallStack(size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  // A fatal assertion in this helper leaves only the helper. The calling test goes on, with fn not
  // run and its results still at their defaults.
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the plain function pointer that pthread_create
  // takes; fn travels through the void pointer instead.
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
  // Joining before the return keeps fn and the variables it captures alive while the thread uses
  // them, and makes its results visible to the caller.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every way of nesting source text, at the deepest level the parser accepts
// and one beyond, is parsed, resolved, compiled and run within a 1 MiB stack.
TEST(LimitsTest, DeepestAcceptedSourceFitsASmallStack) {
  // A kind of nesting: src(n) builds a source nested n levels deep, so that one search can find
  // the limit for each shape.
  struct Shape {
    const char* name;
    std::function<std::string(int)> src;
  };
  // Builds n nested block headers and a body one level further in. For n = 2 the headers stand at
  // 4 and 8 spaces and pass at 12. The closing call of f makes sure the blocks are run, not just
  // parsed.
  auto indented = [](const char* head, int n) {
    std::string s = "def f():\n";
    for (int i = 1; i <= n; ++i) s += std::string(4 * static_cast<size_t>(i), ' ') + head + "\n";
    return s + std::string(4 * static_cast<size_t>(n + 1), ' ') + "pass\nf()\n";
  };
  const Shape shapes[] = {
      {"parens", [](int n) { return "x = " + Repeat("(", n) + "1" + Repeat(")", n) + "\n"; }},
      {"lists", [](int n) { return "x = " + Repeat("[", n) + Repeat("]", n) + "\n"; }},
      {"dicts", [](int n) { return "x = " + Repeat("{1: ", n) + "1" + Repeat("}", n) + "\n"; }},
      {"list comprehensions",
       [](int n) { return "x = " + Repeat("[x for x in ", n) + "[1]" + Repeat("]", n) + "\n"; }},
      {"dict comprehensions",
       [](int n) { return "x = " + Repeat("{1: x for x in ", n) + "[1]" + Repeat("}", n) + "\n"; }},
      {"comprehension variables",
       [](int n) { return "x = [1 for " + Repeat("[", n) + "a" + Repeat("]", n) + " in [[1]]]\n"; }},
      {"calls", [](int n) { return "x = " + Repeat("str(", n) + "1" + Repeat(")", n) + "\n"; }},
      {"indexes", [](int n) { return "l = [0]\nx = " + Repeat("l[", n) + "0" + Repeat("]", n) + "\n"; }},
      {"lambdas", [](int n) { return "f = " + Repeat("lambda: ", n) + "1\n"; }},
      {"not", [](int n) { return "x = " + Repeat("not ", n) + "1\n"; }},
      {"unary minus", [](int n) { return "x = " + Repeat("-", n) + "1\n"; }},
      {"conditionals", [](int n) { return "x = " + Repeat("1 if 1 else ", n) + "1\n"; }},
      {"operators",
       [](int n) {
         // Each level passes through operators of rising precedence before it reaches the next
         // parenthesis, so it should cost the parser more stack than a plain bracket. At run time
         // the first or already decides the result.
         return "x = " + Repeat("1 or 1 and 1 == 1 | 1 ^ 1 & 1 << 1 + 1 * (", n) + "1" + Repeat(")", n) + "\n";
       }},
      {"operator chain", [](int n) { return "x = 1" + Repeat(" + 1", n) + "\n"; }},
      {"index chain", [](int n) { return "x = 'a'" + Repeat("[0]", n) + "\n"; }},
      {"call chain", [](int n) { return "def f():\n    return f\nx = f" + Repeat("()", n) + "\n"; }},
      {"ifs", [indented](int n) { return indented("if 1:", n); }},
      {"fors", [indented](int n) { return indented("for a in [1]:", n); }},
      {"defs", [](int n) {
         // Puts each def inside the previous one, so the body of the innermost function is
         // indented by 4 * n spaces. Running the file defines the outermost function and calls
         // none.
         std::string s;
         for (int i = 0; i < n; ++i) s += std::string(4 * static_cast<size_t>(i), ' ') + "def f():\n";
         return s + std::string(4 * static_cast<size_t>(n), ' ') + "pass\n";
       }},
  };
  // Looks only for the depth message, so a source that fails for another reason counts as
  // accepted. Some do: two levels of comprehension variables end up unpacking an int.
  auto nestedTooDeeply = [](const std::string& src) {
    return Exec(src).result.message.find("nested too deeply") != std::string::npos;
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // The deepest accepted level, found on the main thread's large stack.
    int lo = 1, hi = 1200;
    // The search below needs an accepted lower end and a rejected upper end. If 1200 levels were
    // ever accepted, the upper bound would have to grow.
    ASSERT_FALSE(nestedTooDeeply(shape.src(lo)));
    ASSERT_TRUE(nestedTooDeeply(shape.src(hi)));
    // Bisection that keeps lo accepted and hi rejected until they are neighbours. The first probe
    // is 1 + 1199 / 2 = 600, and about eleven runs are enough. It assumes that a rejected depth
    // stays rejected when it grows.
    while (hi - lo > 1) {
      int mid = lo + (hi - lo) / 2;
      (nestedTooDeeply(shape.src(mid)) ? hi : lo) = mid;
    }
    std::string deepest = shape.src(lo), beyond = shape.src(hi);
    ExecResult atLimit, overLimit;
    // 1 << 20 is 1 MiB. The lambda writes to locals of this loop through references, which is fine
    // because the helper joins the thread before it returns.
    RunOnSmallStack(1 << 20, [&] {
      atLimit = Exec(deepest).result;
      overLimit = Exec(beyond).result;
    });
    // The depth accepted on the large stack must be accepted here too. A check that ran out of
    // stack earlier on the small thread would show up as this message.
    EXPECT_EQ(atLimit.message.find("nested too deeply"), std::string::npos) << lo << ": " << atLimit.error;
    // One level more has to be refused by the parser, not by a later check while the script runs.
    EXPECT_EQ(overLimit.phase, ErrorPhase::Syntax) << hi << ": " << overLimit.error;
  }
}

// Data nested a million levels deep is built by loops; printing, comparing,
// hashing, freezing and dropping it must not recurse on the machine stack.
TEST(LimitsTest, DeepDataDoesNotOverflowTheStack) {
  // nest(n) wraps an empty list n times and so gives n + 1 pairs of brackets. tnest does the same
  // with tuples, which can be hashed and are needed for the dict key below.
  const char* build =
      "def nest(n):\n"
      "    x = []\n"
      "    for i in range(n):\n"
      "        x = [x]\n"
      "    return x\n"
      "def tnest(n):\n"
      "    t = ()\n"
      "    for i in range(n):\n"
      "        t = (t,)\n"
      "    return t\n";
  // A million loop iterations would use up the default step limit, hence the 0. The text is
  // 1000001 opening and as many closing brackets, or 2000002 characters.
  Outcome repr = Exec(std::string(build) + "s = str(nest(1000000))\nprint(len(s), s[:3], s[-3:])\n", {}, 0);
  ASSERT_TRUE(repr.result.ok) << repr.result.error;
  EXPECT_EQ(repr.output, "2000002 [[[ ]]]\n");

  // The two lists are built separately, so equality has to be settled by walking down both. Too
  // deep a comparison must end in an error, not a crash.
  Outcome eq = Exec(std::string(build) + "x = nest(100000) == nest(100000)\n", {}, 0);
  EXPECT_FALSE(eq.result.ok);
  EXPECT_NE(eq.result.message.find("maximum recursion"), std::string::npos) << eq.result.error;

  Outcome hash = Exec(std::string(build) + "d = {tnest(100000): 1}\n", {}, 0);
  EXPECT_FALSE(hash.result.ok);
  EXPECT_NE(hash.result.message.find("nested too deeply"), std::string::npos) << hash.result.error;

  // The global is frozen at the end of the run (a million levels).
  Outcome frozen = Exec(std::string(build) + "deep = nest(1000000)\n", {}, 0);
  ASSERT_TRUE(frozen.result.ok) << frozen.result.error;
  frozen.result.globals.clear();  // freeing it must not recurse either
}

// A chain of distinct functions, each calling the next, is not recursion;
// when it is too deep for the machine stack, the run fails cleanly.
TEST(LimitsTest, DeepCallChainFailsCleanly) {
  std::string src;
  // Each function calls the next, and the last returns 0. As no function appears twice in the
  // chain, the recursion check cannot be what stops it.
  const int n = 50000;
  for (int i = 0; i < n; ++i) src += "def f" + std::to_string(i) + "():\n    return f" + std::to_string(i + 1) + "()\n";
  src += "def f" + std::to_string(n) + "():\n    return 0\nf0()\n";
  Outcome run = Exec(src, {}, 0);
  EXPECT_FALSE(run.result.ok);
  EXPECT_NE(run.result.message.find("nested too deeply"), std::string::npos) << run.result.error;
  // A shallow chain works.
  Outcome ok = Exec("def a():\n    return b() + 1\ndef b():\n    return c() + 1\ndef c():\n    return 1\nprint(a())\n");
  ASSERT_TRUE(ok.result.ok);
  // c returns 1, b adds one and a adds another.
  EXPECT_EQ(ok.output, "3\n");
}

TEST(FormatTest, NoWidthOrFlags) {
  Outcome pct = Exec("x = '%02x' % 1\n");
  EXPECT_FALSE(pct.result.ok);
  // rfind with position 0 can match only at the start, so this tests that the message begins with
  // the text.
  EXPECT_EQ(pct.result.message.rfind("unknown conversion %0", 0), 0u) << pct.result.message;
  EXPECT_NE(pct.result.message.find("no width, flags or precision"), std::string::npos);
  Outcome fmt = Exec("x = '{:02x}'.format(1)\n");
  EXPECT_FALSE(fmt.result.ok);
  EXPECT_NE(fmt.result.message.find("format specifiers are not supported in replacement fields: 02x"), std::string::npos)
      << fmt.result.message;
  Outcome ok = Exec("print('$%x,%s,%r' % (171, 'q', 'q'), '{0}{1}{0}'.format('a', 'b'))\n");
  ASSERT_TRUE(ok.result.ok) << ok.result.error;
  // 171 is 10 * 16 + 11, printed as ab. %r puts q in double quotes where %s leaves it bare, and
  // the numbered fields may be used more than once.
  EXPECT_EQ(ok.output, "$ab,q,\"q\" aba\n");
}

// A sliced range keeps the stop the reference computes: the slice's end
// index mapped back through the range, not one step past the last element.
TEST(RangeTest, SlicedRangeReprAndElements) {
  struct Case {
    const char* expr;
    // The script prints both with one call, so a space separates them. For range(0, 10, 2)[::-2]
    // the slice runs from index 4 to index -1, which maps to 8 and -2, with step 2 * -2 = -4. For
    // range(10)[8:2] the end is raised to the start, which gives the empty range(8, 8).
    const char* want;  // repr, then the elements
  } cases[] = {
      {"range(10)[::-3]", "range(9, -1, -3) [9, 6, 3, 0]\n"},
      {"range(10)[::4]", "range(0, 10, 4) [0, 4, 8]\n"},
      {"range(10)[2:5]", "range(2, 5) [2, 3, 4]\n"},
      {"range(10)[8:2]", "range(8, 8) []\n"},
      {"range(0, 10, 2)[::-2]", "range(8, -2, -4) [8, 4, 0]\n"},
      {"range(5, 0, -1)[1:3]", "range(4, 2, -1) [4, 3]\n"},
  };
  for (const auto& c : cases) {
    Outcome run = Exec(std::string("r = ") + c.expr + "\nprint(repr(r), list(r))\n");
    ASSERT_TRUE(run.result.ok) << c.expr << ": " << run.result.error;
    EXPECT_EQ(run.output, c.want) << c.expr;
  }
}

// Reference cycles made by scripts are collected once they are unreachable.
TEST(HeapTest, CyclesAreCollected) {
  // Garbage left by earlier tests in the same process would distort the counts, so it is collected
  // before the baseline is taken.
  CollectCycles(true);
  HeapStats before = GetHeapStats();
  int64_t bytesBefore = 0;
  for (int round = 0; round < 3; ++round) {
    if (round == 1) {  // the first round created the interpreter's permanent values
      CollectCycles(true);
      // The byte baseline is taken after the first round, so the two remaining rounds must give
      // back what they used.
      bytesBefore = liveValueBytes;
    }
    Outcome run = Exec(
        "def f():\n"
        "    for i in range(50000):\n"
        "        a = [i]\n"
        "        b = {'a': a}\n"
        "        a.append(b)\n"
        "f()\n"
        "def g():\n"
        "    return g\n",
        {}, 0);
    ASSERT_TRUE(run.result.ok) << run.result.error;
  }
  CollectCycles(true);
  HeapStats after = GetHeapStats();
  // Young and old are added up, so values moving from one to the other do not matter. The three
  // rounds make 150000 pairs of a list and a dict that refer to each other, against which a margin
  // of 100 is tiny.
  EXPECT_LT(after.young + after.old, before.young + before.old + 100);
  EXPECT_LT(liveValueBytes, bytesBefore + 10000);  // the accounting balances

  // Each run leaves a function and its globals referring to each other;
  // once the caller drops them, later runs reclaim them without an explicit
  // full collection.
  for (int i = 0; i < 25000; ++i) {
    Outcome run = Exec("def g():\n    return g\n");
    ASSERT_TRUE(run.result.ok) << run.result.error;
  }
  HeapStats later = GetHeapStats();
  // No collection is requested before this reading, so the bound leaves room for recent runs that
  // have not been reclaimed yet.
  EXPECT_LT(later.young + later.old, after.young + after.old + 45000);
}

TEST(ExecFileTest, WindowsLineEndingsAndTabs) {
  Outcome run = Exec("def f(x):\r\n\tif x:\r\n\t\treturn '''a\r\nb'''\r\n\treturn 2\r\nprint(f(1), f(0))\r\n");
  ASSERT_TRUE(run.result.ok) << run.result.error;
  // f(1) returns the triple-quoted string with its \r\n reduced to \n, and f(0) skips the branch
  // and returns 2. The tabs count as columns 8 and 16, so the second return closes the inner
  // block.
  EXPECT_EQ(run.output, "a\nb 2\n");
}

}  // namespace
}  // namespace starlark
