// Bounds of the machine stack, so that recursive code (the parser, the
// resolver, nested calls) can stop with an error before it overflows,
// whatever the stack size of the thread and however large sanitizers make
// the frames.
#pragma once

#include <cstdint>

namespace starlark {

// The lowest stack address that code running below the caller may reach
// while `reserve` bytes stay free under it; 0 when the stack's extent is
// unknown and no bound applies. When less than twice the reserve is left,
// the bound is the current position (nothing more may be used).
uintptr_t StackLimit(uintptr_t reserve);

// Bytes of stack left below the caller, or 0 when unknown.
uintptr_t StackLeft();

// Whether the current frame lies below `limit` (a StackLimit result).
inline bool StackExhausted(uintptr_t limit) {
  return limit != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < limit;
}

}  // namespace starlark
