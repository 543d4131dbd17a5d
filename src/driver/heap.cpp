#include "driver/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace tvx {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Address space the heap takes at once; only the pages used cost memory.
constexpr size_t kHeapStep = size_t{64} << 20;
// The largest block the allocator still keeps on the heap.
constexpr size_t kLargestHeapBlock = size_t{32} << 20;

uintptr_t roundUp(uintptr_t v) { return (v + kHugePage - 1) / kHugePage * kHugePage; }
uintptr_t roundDown(uintptr_t v) { return v / kHugePage * kHugePage; }

}  // namespace

void PrepareHeap() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
  mallopt(M_TOP_PAD, static_cast<int>(kHeapStep));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kHeapStep));

  auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (end == static_cast<uintptr_t>(-1)) return;
  // The free space at the end of the heap starts at end - keepcost. A block
  // that fills it up to the next huge-page boundary is kept for good: the
  // heap then grows by a whole step, and every later block lies above the
  // boundary, in memory that huge pages can back.
  uintptr_t topStart = end - mallinfo2().keepcost;
  size_t filler = static_cast<size_t>(roundUp(end) - topStart);
  if (filler < kHugePage) filler += kHugePage;  // room for the block's header
  // volatile: the block must not be optimised away. It ends a little short
  // of the boundary: malloc writes the header of the free space after it
  // at once, before the madvise below, and a page written there would keep
  // the first huge page from forming.
  [[maybe_unused]] static void* volatile reserved;
  reserved = malloc(filler - 64);
  auto grown = reinterpret_cast<uintptr_t>(sbrk(0));
  uintptr_t from = roundUp(end), to = roundDown(grown);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace tvx
