#include "util/small_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tvx::smallalloc {
namespace {

// Blocks of every size keep their contents apart, are aligned, and a freed
// block is handed out again for the same size.
TEST(SmallAllocTest, BlocksOfEverySize) {
  Init();
  struct Block {
    unsigned char* p;
    size_t n;
  };
  std::vector<Block> blocks;
  for (size_t n = 0; n <= kMaxSmall + 64; n += 7) {
    for (int k = 0; k < 50; ++k) {
      auto* p = static_cast<unsigned char*>(Allocate(n));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << n;
      EXPECT_EQ(IsSmall(p), n <= kMaxSmall) << n;
      std::memset(p, static_cast<int>(blocks.size() & 0xff), n);
      blocks.push_back({p, n});
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (size_t j = 0; j < blocks[i].n; ++j) ASSERT_EQ(blocks[i].p[j], i & 0xff) << "block " << i;
  }
  // A freed block is the next one handed out for its size.
  Block& b = blocks[60];
  Free(b.p);
  EXPECT_EQ(Allocate(b.n), b.p);
  for (const auto& x : blocks) Free(x.p);
  Free(nullptr);
}

}  // namespace
}  // namespace tvx::smallalloc
