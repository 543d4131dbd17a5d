#include "starlark/stack.h"

#if defined(__linux__)
#include <pthread.h>
#elif defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

namespace starlark {
namespace {

// Assumed stack left when the stack's extent cannot be asked for.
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

}  // namespace

uintptr_t StackLeft() {
  auto sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  uintptr_t low = StackLow();
  return low != 0 && sp > low ? sp - low : 0;
}

uintptr_t StackLimit(uintptr_t reserve) {
  auto sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  uintptr_t low = StackLow();
  if (low != 0) return sp > low + 2 * reserve ? low + reserve : sp;
  if (reserve >= kFallbackStack) return sp;
  return sp > kFallbackStack ? sp - kFallbackStack + reserve : 0;
}

}  // namespace starlark
