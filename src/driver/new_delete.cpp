// The tevix program allocates through the small-block allocator: a compile
// makes and drops many small strings and nodes, and this is much cheaper
// than the general-purpose allocator for them. Linked into the program only.
#include <new>

#include "util/small_alloc.h"

namespace {

void* AllocateOrThrow(std::size_t n) {
  void* p = tvx::smallalloc::Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return tvx::smallalloc::Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return tvx::smallalloc::Allocate(n); }
void operator delete(void* p) noexcept { tvx::smallalloc::Free(p); }
void operator delete[](void* p) noexcept { tvx::smallalloc::Free(p); }
void operator delete(void* p, std::size_t) noexcept { tvx::smallalloc::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { tvx::smallalloc::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tvx::smallalloc::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tvx::smallalloc::Free(p); }
