#include "util/small_alloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace tvx::smallalloc {
namespace {

constexpr size_t kStep = 16;                       // fine sizes are multiples of this
constexpr size_t kFineClasses = kMaxFine / kStep;  // classes 1..16: c * 16 bytes
// Above kMaxFine, each doubling of the size is split into four classes:
// 320, 384, 448, 512, 640, ... A block then wastes at most a fifth of itself.
constexpr int kFirstDoubling = std::bit_width(kMaxFine) - 1;  // 256 = 1 << 8
constexpr size_t kClasses = kFineClasses + 4 * static_cast<size_t>(std::bit_width(kMaxSmall) - 1 - kFirstDoubling);
// Blocks are carved from runs. A class's first run is one page (or one
// block, when larger), and each further run twice the last, up to
// kMaxRun: a size asked for a few times then takes a page, not a whole
// large run, and the runs in use stay close together, in few huge pages.
constexpr size_t kPage = size_t{4} << 10;
constexpr size_t kMaxRun = size_t{64} << 10;
constexpr size_t kRangeSize = size_t{4} << 30;  // address space reserved for all runs
constexpr size_t kPageCount = kRangeSize / kPage;
constexpr size_t kHugePage = size_t{2} << 20;

static_assert(std::has_single_bit(kMaxSmall) && kMaxSmall > kMaxFine && kPage % kMaxFine == 0);

char* gBase = nullptr;
void (*gBeforeFirstLarge)() = nullptr;
std::atomic<size_t> gNextPage{0};
unsigned char gPageClass[kPageCount];  // the class of the blocks in every page handed out

struct FreeBlock {
  FreeBlock* next;
};

// The free lists and the run being carved, per class, of one thread.
struct Pool {
  FreeBlock* free[kClasses + 1] = {};
  char* next[kClasses + 1] = {};
  char* end[kClasses + 1] = {};
  size_t lastRun[kClasses + 1] = {};  // bytes of the class's last run
};
thread_local Pool tPool;

constexpr size_t ClassOf(size_t n) {
  if (n <= kMaxFine) return n == 0 ? 1 : (n + kStep - 1) / kStep;
  int k = std::bit_width(n - 1) - 1;  // 2^k < n <= 2^(k+1)
  size_t quarter = size_t{1} << (k - 2);
  size_t j = (n - (size_t{1} << k) + quarter - 1) / quarter;  // 1..4
  return kFineClasses + 4 * static_cast<size_t>(k - kFirstDoubling) + j;
}

constexpr size_t ClassSize(size_t c) {
  if (c <= kFineClasses) return c * kStep;
  size_t i = c - kFineClasses - 1;
  int k = kFirstDoubling + static_cast<int>(i / 4);
  return (size_t{1} << k) + (i % 4 + 1) * (size_t{1} << (k - 2));
}

// Classes up to this one are smaller than a huge page.
constexpr size_t kHugeClasses = ClassOf(kHugePage - 1);

// Returns the whole huge pages inside a free block of size bytes at p to the
// kernel (keeping its start, where the free list's link lives); the next
// block there gets them back, zeroed, when it is first touched.
[[gnu::noinline]] void GiveBackHugePages(char* p, size_t size) {
  auto from = (reinterpret_cast<uintptr_t>(p) + sizeof(FreeBlock) + kHugePage - 1) / kHugePage * kHugePage;
  auto to = (reinterpret_cast<uintptr_t>(p) + size) / kHugePage * kHugePage;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

// Gives the pool a new run for class c; false when the range is used up.
bool Refill(Pool& pool, size_t c, size_t size) {
  size_t bytes = std::max(std::min(pool.lastRun[c] * 2, kMaxRun), (size + kPage - 1) / kPage * kPage);
  size_t pages = bytes / kPage;
  size_t first = gNextPage.fetch_add(pages, std::memory_order_relaxed);
  if (first + pages > kPageCount) return false;
  std::fill_n(gPageClass + first, pages, static_cast<unsigned char>(c));
  char* start = gBase + first * kPage;
  pool.next[c] = start;
  pool.end[c] = start + bytes;
  pool.lastRun[c] = bytes;
  return true;
}

// The first block of a new run for class c. Kept out of Allocate, whose
// common paths then need no saved registers.
[[gnu::noinline]] void* FromNewRun(Pool& pool, size_t c, size_t size, size_t n);

// A block from malloc, the heap prepared first (once Init has named the
// preparation: blocks of static constructors before it do not count).
void* FromMalloc(size_t n) {
  if (gBeforeFirstLarge != nullptr) {
    static const bool kPrepared = (gBeforeFirstLarge(), true);
    (void)kPrepared;
  }
  return std::malloc(n == 0 ? 1 : n);
}

void* FromNewRun(Pool& pool, size_t c, size_t size, size_t n) {
  if (!Refill(pool, c, size)) return FromMalloc(n);
  void* p = pool.next[c];
  pool.next[c] += size;
  return p;
}

}  // namespace

void Init(void (*beforeFirstLarge)()) {
  if (gBase != nullptr) return;
  gBeforeFirstLarge = beforeFirstLarge;
  // Room to start on a huge-page boundary.
  void* p = mmap(nullptr, kRangeSize + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) return;
  auto aligned = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) / kHugePage * kHugePage;
  gBase = reinterpret_cast<char*>(aligned);
  madvise(gBase, kRangeSize, MADV_HUGEPAGE);
}

bool IsSmall(const void* p) {
  auto* c = static_cast<const char*>(p);
  return gBase != nullptr && c >= gBase && c < gBase + kRangeSize;
}

void* Allocate(size_t n) {
  if (n > kMaxSmall || gBase == nullptr) return FromMalloc(n);
  size_t c = ClassOf(n);
  Pool& pool = tPool;
  if (FreeBlock* b = pool.free[c]) {
    pool.free[c] = b->next;
    return b;
  }
  size_t size = ClassSize(c);
  if (static_cast<size_t>(pool.end[c] - pool.next[c]) < size) return FromNewRun(pool, c, size, n);
  void* p = pool.next[c];
  pool.next[c] += size;
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  if (!IsSmall(p)) {
    std::free(p);
    return;
  }
  size_t c = gPageClass[static_cast<size_t>(static_cast<char*>(p) - gBase) / kPage];
  if (c > kHugeClasses) GiveBackHugePages(static_cast<char*>(p), ClassSize(c));
  auto* b = static_cast<FreeBlock*>(p);
  Pool& pool = tPool;
  b->next = pool.free[c];
  pool.free[c] = b;
}

}  // namespace tvx::smallalloc
