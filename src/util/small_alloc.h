// A fast allocator for the many blocks (strings, vectors, nodes) of a short
// compiler run.
#pragma once

#include <cstddef>

namespace tvx::smallalloc {

// Blocks of up to kMaxSmall bytes come from per-size free lists in one
// reserved address range; freeing puts a block back on its list, so a block
// costs a few instructions each way. Up to kMaxFine bytes the sizes step by
// 16 bytes, above that by a quarter of the power of two below. Larger
// blocks (rare: a compile's largest buffers stay far below the limit), and
// every block when the range cannot be reserved or is used up, come from
// malloc. Each thread has its own lists.
//
// Memory: the range is backed only where blocks have been handed out, with
// huge pages where the kernel offers them. Blocks of all sizes share it, so
// a compile touches few of them: every huge page first touched costs about
// as much as a few dozen small page faults, and a small compile needs one.
// A freed block is kept for the next block of its size, which a large block
// (a grown vector's old buffer, say) seldom sees: the whole huge pages
// inside a freed block of 2 MiB or more go back to the kernel, so that peak
// memory stays near what is in use.
inline constexpr size_t kMaxFine = 256;
inline constexpr size_t kMaxSmall = size_t{1} << 25;

// Reserves the range; without it every block comes from malloc. Call it
// once, before the first Allocate. beforeFirstLarge, when given, runs once
// before the first block is taken from malloc (the program prepares
// malloc's heap there, so a run that never needs it does not pay for it).
void Init(void (*beforeFirstLarge)() = nullptr);

// A block of at least n bytes, aligned to 16 bytes; nullptr when memory is
// exhausted.
void* Allocate(size_t n);
// Gives back a block from Allocate (nullptr is ignored).
void Free(void* p);
// True when p lies in the reserved range (a block of this allocator).
bool IsSmall(const void* p);

}  // namespace tvx::smallalloc
