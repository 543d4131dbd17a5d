#include "starlark/builtins.h"
#include "starlark/compile.h"
#include "starlark/heap.h"
#include "starlark/ops.h"
#include "starlark/resolve.h"
#include "starlark/stack.h"
#include "starlark/starlark.h"
#include "starlark/syntax.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <new>
#include <stdexcept>

namespace starlark {
namespace {

// Room kept free below the deepest call: node evaluation inside one
// function, built-ins and the C library need some stack of their own.
constexpr uintptr_t kStackReserve = 256 * 1024;

// Stack of the thread a run executes on: room for the deepest nesting the
// parser accepts and kMaxCallDepth calls, with frames enlarged by sanitizers.
constexpr size_t kInterpreterStack = size_t{32} << 20;
// Stack a caller must have left to run a script itself (the main thread's
// usual 8 MiB, less what the compiler has used).
constexpr uintptr_t kInlineStack = uintptr_t{6} << 20;

void SetError(ExecResult* r, ErrorPhase phase, std::string_view file, Pos pos, std::string msg) {
  r->ok = false;
  r->phase = phase;
  r->line = static_cast<int>(pos.line);
  r->col = static_cast<int>(pos.col);
  if (pos.line > 0) {
    r->error = fmt::format("{}:{}:{}: {}", file, pos.line, pos.col, msg);
  } else {
    r->error = fmt::format("{}: {}", file, msg);
  }
  r->message = std::move(msg);
}

ExecResult ExecFileHere(std::string_view filename, std::string_view source, const NamedValues& predeclared,
                        const PrintFn& print, const Options& opts) {
  ExecResult result;
  std::unique_ptr<File> file;
  try {
    file = Parse(filename, source);
  } catch (const SyntaxError& e) {
    SetError(&result, ErrorPhase::Syntax, filename, e.pos, e.msg);
    return result;
  }

  PredeclaredMap pre;
  for (const auto& [name, value] : predeclared) pre[name] = value;
  ResolveOptions ro;
  ro.isPredeclared = [&pre](std::string_view name) { return pre.count(std::string(name)) > 0; };
  ro.isUniversal = IsUniversal;
  ro.allowLoad = static_cast<bool>(opts.load);
  std::vector<ResolveError> errors = Resolve(file.get(), ro);
  if (!errors.empty()) {
    SetError(&result, ErrorPhase::Resolve, filename, errors[0].pos, errors[0].msg);
    return result;
  }

  std::shared_ptr<Program> prog = Compile(*file, pre);
  file.reset();

  Thread th;
  th.maxSteps = opts.maxSteps > 0 ? static_cast<uint64_t>(opts.maxSteps) : UINT64_MAX;
  th.maxBytes = opts.maxMemory > 0 ? opts.maxMemory : INT64_MAX;
  th.print = &print;
  th.load = opts.load ? &opts.load : nullptr;
  th.stackLimit = StackLimit(kStackReserve);

  auto* env = new EnvObj();
  Value envValue = Value::Obj(env);
  env->globals.assign(prog->globalNames.size(), Value::Unbound());
  try {
    RunToplevel(th, *prog, env);
  } catch (const EvalError& e) {
    SetError(&result, ErrorPhase::Runtime, filename, e.positioned ? e.pos : Pos{}, e.msg);
  } catch (const std::bad_alloc&) {
    SetError(&result, ErrorPhase::Runtime, filename, Pos{}, "out of memory");
  } catch (const std::exception& e) {
    SetError(&result, ErrorPhase::Runtime, filename, Pos{}, std::string("internal error: ") + e.what());
  }
  if (!result.error.empty()) {
    envValue = Value();
    prog.reset();
    CollectAfterRun();
    return result;
  }
  for (size_t i = 0; i < prog->globalNames.size(); ++i) {
    const Value& v = env->globals[i];
    if (v.IsUnbound()) continue;
    Freeze(v);
    result.globals.emplace_back(prog->globalNames[i], v);
  }
  env->frozen = true;
  envValue = Value();
  prog.reset();
  CollectAfterRun();
  result.ok = true;
  return result;
}

}  // namespace

ExecResult ExecFile(std::string_view filename, std::string_view source, const NamedValues& predeclared,
                    const PrintFn& print, const Options& opts) {
  // The nesting and call-depth limits need a stack of known size: a caller
  // with less left gets a thread of its own for the run, and waits for it, so
  // values are never used by two threads at once.
  if (StackLeft() >= kInlineStack) return ExecFileHere(filename, source, predeclared, print, opts);
  struct Job {
    std::string_view filename, source;
    const NamedValues* predeclared;
    const PrintFn* print;
    const Options* opts;
    ExecResult result;
  } job{filename, source, &predeclared, &print, &opts, {}};
  auto body = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    j->result = ExecFileHere(j->filename, j->source, *j->predeclared, *j->print, *j->opts);
    return nullptr;
  };
#if defined(_WIN32)
  return ExecFileHere(filename, source, predeclared, print, opts);
#else
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, kInterpreterStack) == 0 &&
              pthread_create(&thread, &attr, body, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) return ExecFileHere(filename, source, predeclared, print, opts);  // the stack checks still hold
  pthread_join(thread, nullptr);
  return std::move(job.result);
#endif
}

}  // namespace starlark
