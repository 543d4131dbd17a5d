// The state of one execution: step counting, the print and load hooks, and
// the stack budget that keeps deeply nested calls from overflowing.
#pragma once

#include "starlark/error.h"
#include "starlark/objects.h"
#include "starlark/value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace starlark {

using PrintFn = std::function<void(std::string_view msg)>;
// Serves `load(module, ...)`: fills the module's exported names or returns
// false with an error message.
using LoadFn = std::function<bool(std::string_view module, std::vector<std::pair<std::string, Value>>* members,
                                  std::string* error)>;

// Script function calls that may be active at once. Without recursion a
// chain of calls is only as deep as the chain of distinct functions a script
// defines; real scripts stay far below this.
constexpr int kMaxCallDepth = 1000;

struct Thread {
  uint64_t steps = 0;
  int callDepth = 0;  // script function calls active
  uint64_t maxSteps = UINT64_MAX;
  int64_t maxBytes = INT64_MAX;  // budget of liveValueBytes
  const PrintFn* print = nullptr;
  const LoadFn* load = nullptr;
  uintptr_t stackLimit = 0;  // lowest stack address calls may use
  const Pos* pos = nullptr;   // position in the innermost script frame

  // Counts one step; fails when the step limit or the memory budget is
  // exceeded.
  void Step() {
    if (++steps > maxSteps || liveValueBytes > maxBytes) Cancel();
  }
  [[noreturn]] void Cancel();
  // Fails when calls nest more than kMaxCallDepth deep or the machine stack
  // is nearly used up.
  void CheckStack() const;
};

// Calls a function value.
Value Call(Thread& th, const Value& fn, const Args& args);
Value Call(Thread& th, const Value& fn, std::initializer_list<Value> pos);

}  // namespace starlark
