// Runs Klaus Dormann's 6502 functional test: a 64 KiB image that exercises
// every documented instruction, addressing mode and flag, and ends in
// "jmp *" at $3469 when everything passed. Any other jump or branch to itself
// is a failed test whose number is at $0200.
#include "sim/cpu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tvx::sim {
namespace {

constexpr uint16_t kStart = 0x0400;
constexpr uint16_t kSuccess = 0x3469;
constexpr uint16_t kTestNumber = 0x0200;

std::string ImagePath() {
  return std::string(TEVIX_SHARED_DIR) + "/third_party/6502_functional_tests/6502_functional_test.bin";
}

TEST(FunctionalTest, ReachesSuccessLoop) {
  std::ifstream in(ImagePath(), std::ios::binary);
  ASSERT_TRUE(in) << "cannot open " << ImagePath();
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(image.size(), Memory::kSize);

  Memory mem;
  ASSERT_TRUE(mem.Load(0, image));
  Cpu cpu(mem, CpuOptions{.stopOnBrk = false, .stopOnSelfLoop = true});
  cpu.regs.pc = kStart;
  // A passing run takes about 96 million cycles; the limit only guards against a hang.
  StopReason reason = cpu.Run(1'000'000'000);

  ASSERT_EQ(reason, StopReason::SelfLoop) << cpu.StopMessage();
  EXPECT_EQ(cpu.StopPc(), kSuccess) << "trapped at $" << std::hex << cpu.StopPc() << " in test $"
                                     << static_cast<int>(mem[kTestNumber]);
  EXPECT_EQ(cpu.Instructions(), 30646176u);
}

}  // namespace
}  // namespace tvx::sim
