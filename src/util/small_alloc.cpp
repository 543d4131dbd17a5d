#include "util/small_alloc.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>

namespace tvx::smallalloc {
namespace {

constexpr size_t kGranule = 16;                      // block sizes are multiples of this
constexpr size_t kClasses = kMaxSmall / kGranule;    // size class c holds blocks of c * kGranule bytes
constexpr size_t kSlabSize = size_t{64} << 10;       // a slab holds blocks of one class
constexpr size_t kRangeSize = size_t{4} << 30;       // address space reserved for all slabs
constexpr size_t kSlabCount = kRangeSize / kSlabSize;

char* gBase = nullptr;
std::atomic<size_t> gNextSlab{0};
unsigned char gSlabClass[kSlabCount];  // the class of every slab handed out

struct FreeBlock {
  FreeBlock* next;
};

// The free lists and the slab being filled, per class, of one thread.
struct Pool {
  FreeBlock* free[kClasses + 1] = {};
  char* next[kClasses + 1] = {};
  char* end[kClasses + 1] = {};
};
thread_local Pool tPool;

}  // namespace

void Init() {
  if (gBase != nullptr) return;
  void* p = mmap(nullptr, kRangeSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  madvise(p, kRangeSize, MADV_HUGEPAGE);
  gBase = static_cast<char*>(p);
}

bool IsSmall(const void* p) {
  auto* c = static_cast<const char*>(p);
  return gBase != nullptr && c >= gBase && c < gBase + kRangeSize;
}

void* Allocate(size_t n) {
  if (n > kMaxSmall || gBase == nullptr) return std::malloc(n == 0 ? 1 : n);
  size_t c = n == 0 ? 1 : (n + kGranule - 1) / kGranule;
  Pool& pool = tPool;
  if (FreeBlock* b = pool.free[c]) {
    pool.free[c] = b->next;
    return b;
  }
  size_t size = c * kGranule;
  if (pool.next[c] == nullptr || static_cast<size_t>(pool.end[c] - pool.next[c]) < size) {
    size_t slab = gNextSlab.fetch_add(1, std::memory_order_relaxed);
    if (slab >= kSlabCount) return std::malloc(n);
    gSlabClass[slab] = static_cast<unsigned char>(c);
    pool.next[c] = gBase + slab * kSlabSize;
    pool.end[c] = pool.next[c] + kSlabSize;
  }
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
  size_t c = gSlabClass[static_cast<size_t>(static_cast<char*>(p) - gBase) / kSlabSize];
  auto* b = static_cast<FreeBlock*>(p);
  Pool& pool = tPool;
  b->next = pool.free[c];
  pool.free[c] = b;
}

}  // namespace tvx::smallalloc
