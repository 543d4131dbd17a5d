#include "starlark/builtins.h"
#include "starlark/compile.h"
#include "starlark/heap.h"
#include "starlark/ops.h"
#include "starlark/resolve.h"
#include "starlark/starlark.h"
#include "starlark/syntax.h"

#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <pthread.h>
#elif defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

namespace starlark {
namespace {

// Room kept free below the deepest call: node evaluation inside one
// function, built-ins and the C library need some stack of their own.
constexpr uintptr_t kStackReserve = 256 * 1024;
constexpr uintptr_t kFallbackStack = 512 * 1024;

// Lowest address of this thread's stack, or 0 if unknown (looked up once
// per thread: for the main thread it means reading /proc/self/maps).
uintptr_t StackLow() {
  thread_local uintptr_t low = [] {
    uintptr_t result = 0;
#if defined(__linux__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) result = reinterpret_cast<uintptr_t>(addr);
      pthread_attr_destroy(&attr);
    }
#elif defined(_WIN32)
    ULONG_PTR lo = 0, hi = 0;
    GetCurrentThreadStackLimits(&lo, &hi);
    result = static_cast<uintptr_t>(lo);
#endif
    return result;
  }();
  return low;
}

uintptr_t StackLimit() {
  char here = 0;
  auto sp = reinterpret_cast<uintptr_t>(&here);
  uintptr_t low = StackLow();
  if (low != 0) return sp > low + 2 * kStackReserve ? low + kStackReserve : sp;
  return sp > kFallbackStack ? sp - kFallbackStack : 0;
}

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

}  // namespace

ExecResult ExecFile(std::string_view filename, std::string_view source, const NamedValues& predeclared,
                    const PrintFn& print, const Options& opts) {
  ExecResult result;
  std::unique_ptr<File> file;
  try {
    file = Parse(filename, source);
  } catch (const SyntaxError& e) {
    SetError(&result, ErrorPhase::kSyntax, filename, e.pos, e.msg);
    return result;
  }

  PredeclaredMap pre;
  for (const auto& [name, value] : predeclared) pre[name] = value;
  ResolveOptions ro;
  ro.is_predeclared = [&pre](std::string_view name) { return pre.count(std::string(name)) > 0; };
  ro.is_universal = IsUniversal;
  ro.allow_load = static_cast<bool>(opts.load);
  std::vector<ResolveError> errors = Resolve(file.get(), ro);
  if (!errors.empty()) {
    SetError(&result, ErrorPhase::kResolve, filename, errors[0].pos, errors[0].msg);
    return result;
  }

  std::shared_ptr<Program> prog = Compile(*file, pre);
  file.reset();

  Thread th;
  th.max_steps = opts.max_steps > 0 ? static_cast<uint64_t>(opts.max_steps) : UINT64_MAX;
  th.max_bytes = opts.max_memory > 0 ? opts.max_memory : INT64_MAX;
  th.print = &print;
  th.load = opts.load ? &opts.load : nullptr;
  th.stack_limit = StackLimit();

  auto* env = new EnvObj();
  Value env_value = Value::Obj(env);
  env->globals.assign(prog->global_names.size(), Value::Unbound());
  try {
    RunToplevel(th, *prog, env);
  } catch (const EvalError& e) {
    SetError(&result, ErrorPhase::kRuntime, filename, e.positioned ? e.pos : Pos{}, e.msg);
  } catch (const std::bad_alloc&) {
    SetError(&result, ErrorPhase::kRuntime, filename, Pos{}, "out of memory");
  } catch (const std::exception& e) {
    SetError(&result, ErrorPhase::kRuntime, filename, Pos{}, std::string("internal error: ") + e.what());
  }
  if (!result.error.empty()) {
    env_value = Value();
    prog.reset();
    CollectAfterRun();
    return result;
  }
  for (size_t i = 0; i < prog->global_names.size(); ++i) {
    const Value& v = env->globals[i];
    if (v.IsUnbound()) continue;
    Freeze(v);
    result.globals.emplace_back(prog->global_names[i], v);
  }
  env->frozen = true;
  env_value = Value();
  prog.reset();
  CollectAfterRun();
  result.ok = true;
  return result;
}

}  // namespace starlark
