#include "util/small_alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tvx::smallalloc {
namespace {

int largeHookCalls = 0;

// The parts of a block of n bytes the test writes and checks: all of it, or
// its first and last 64 KiB when larger (blocks run to tens of megabytes).
std::vector<std::pair<size_t, size_t>> Edges(size_t n) {
  constexpr size_t kEdge = size_t{64} << 10;
  if (n <= 2 * kEdge) return {{0, n}};
  return {{0, kEdge}, {n - kEdge, kEdge}};
}

// Blocks of every size keep their contents apart, are aligned, and a freed
// block is handed out again for the same size. The hook runs once, when the
// first block comes from malloc.
TEST(SmallAllocTest, BlocksOfEverySize) {
  Init([] { ++largeHookCalls; });
  Free(Allocate(kMaxSmall));
  EXPECT_EQ(largeHookCalls, 0);
  struct Block {
    unsigned char* p;
    size_t n;
  };
  std::vector<Block> blocks;
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= kMaxFine + 64; n += 7) sizes.push_back(n);
  // Around every step of the coarse sizes (a quarter of a doubling), up to
  // blocks larger than a whole run, and past the largest size.
  for (size_t n = kMaxFine; n < kMaxSmall * 2; n *= 2) {
    for (size_t q = 1; q <= 4; ++q) {
      size_t m = n + q * n / 4;
      for (size_t x : {m - 1, m, m + 1}) sizes.push_back(x);
    }
  }
  for (size_t n : sizes) {
    for (int k = 0; k < (n > (size_t{64} << 10) ? 3 : 50); ++k) {
      auto* p = static_cast<unsigned char*>(Allocate(n));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << n;
      EXPECT_EQ(IsSmall(p), n <= kMaxSmall) << n;
      const int fill = static_cast<int>(blocks.size() & 0xff);
      for (auto [from, len] : Edges(n)) std::memset(p + from, fill, len);
      blocks.push_back({p, n});
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (auto [from, len] : Edges(blocks[i].n)) {
      const unsigned char* q = blocks[i].p + from;
      ASSERT_EQ(std::count(q, q + len, static_cast<unsigned char>(i & 0xff)), static_cast<std::ptrdiff_t>(len))
          << "block " << i << " of " << blocks[i].n << " bytes";
    }
  }
  // A freed block is the next one handed out for its size.
  for (size_t n : {size_t{63}, size_t{4096}, (size_t{64} << 10) + 1, kMaxSmall}) {
    auto it = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.n == n; });
    ASSERT_NE(it, blocks.end()) << n;
    Free(it->p);
    EXPECT_EQ(Allocate(n), it->p) << n;
  }
  for (const auto& x : blocks) Free(x.p);
  Free(nullptr);
  EXPECT_EQ(largeHookCalls, 1);
}

}  // namespace
}  // namespace tvx::smallalloc
