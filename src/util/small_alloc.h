// A fast allocator for the many small blocks (strings, vectors, nodes) of a
// short compiler run.
#pragma once

#include <cstddef>

namespace tvx::smallalloc {

// Blocks of up to kMaxSmall bytes come from per-size free lists in slabs of
// one reserved address range; freeing puts a block back on its list, so a
// block costs a few instructions each way. The range is reserved once and
// backed by memory only where it is used (with huge pages where the kernel
// offers them). Larger blocks, and every block when the range cannot be
// reserved or is used up, come from malloc. Each thread has its own lists.
inline constexpr size_t kMaxSmall = 256;

// Reserves the range; without it every block comes from malloc. Call it
// once, before the first Allocate.
void Init();

// A block of at least n bytes, aligned to 16 bytes; nullptr when memory is
// exhausted.
void* Allocate(size_t n);
// Gives back a block from Allocate (nullptr is ignored).
void Free(void* p);
// True when p lies in the reserved range (a small block).
bool IsSmall(const void* p);

}  // namespace tvx::smallalloc
