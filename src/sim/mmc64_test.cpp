// The cartridge's registers, accessed directly as the CPU would.
#include "sim/mmc64.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tvx::sim {
namespace {

std::unique_ptr<SdCard> MakeCard(SdCardOptions options = {}) {
  std::vector<uint8_t> bytes(4 * kCardBlockSize);
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k);
  return std::make_unique<SdCard>(CardStorage::FromBytes(std::move(bytes)), options);
}

TEST(Mmc64Test, StatusAndIdentification) {
  Memory mem;
  auto writable = MakeCard();
  auto locked = MakeCard(SdCardOptions{.writeProtected = true});
  struct Case {
    const char* name;
    SdCard* card;
    uint8_t status;
  };
  for (const Case& c : {Case{"empty slot", nullptr, 0x0e}, Case{"card", writable.get(), 0x06},
                        Case{"write-protected card", locked.get(), 0x16}}) {
    SCOPED_TRACE(c.name);
    Mmc64 cart(mem, c.card);
    EXPECT_EQ(cart.IoRead(kMmc64Status, 0), c.status);
    EXPECT_EQ(cart.IoRead(kMmc64Control, 0), kMmc64CtrlAtStart);
    EXPECT_EQ(cart.IoRead(kMmc64Ident, 0), kMmc64Revision);
    cart.IoWrite(kMmc64Control, 0x01, 0);  // select the card
    EXPECT_EQ(cart.IoRead(kMmc64Ident, 0), kMmc64IdentSelected);
    cart.IoWrite(kMmc64Data, 0x40, 0);
    EXPECT_EQ(cart.IoRead(kMmc64Data, 100), 0xff);
  }
}

TEST(Mmc64Test, RestOfThePageIsMemory) {
  Memory mem;
  Mmc64 cart(mem, nullptr);
  for (uint16_t addr : {0xdf00, 0xdf0f, 0xdf14, 0xdfff}) {
    cart.IoWrite(addr, 0x5a, 0);
    EXPECT_EQ(mem[addr], 0x5a);
    EXPECT_EQ(cart.IoRead(addr, 0), 0x5a);
  }
  mem[kMmc64Status] = 0x99;
  cart.IoWrite(kMmc64Status, 0x00, 0);  // read only
  EXPECT_EQ(cart.IoRead(kMmc64Status, 0), 0x0e);
  EXPECT_EQ(mem[kMmc64Status], 0x99);
}

// Drives a card through CMD0 in both trigger modes and at both clocks, and
// checks the busy bit and the overrun count against the transfer times.
TEST(Mmc64Test, TriggerModesAndTransferTimes) {
  Memory mem;
  auto card = MakeCard();
  Mmc64 cart(mem, card.get());
  uint64_t t = 1000;
  // Power-up clocks, deselected, at 250 kHz: each transfer takes 32 cycles.
  for (int k = 0; k < 10; ++k, t += 32) cart.IoWrite(kMmc64Data, 0xff, t);
  EXPECT_EQ(cart.Transfers(), 10u);
  EXPECT_EQ(cart.Overruns(), 0u);

  cart.IoWrite(kMmc64Control, 0x01, t);  // selected, slow, write trigger
  for (uint8_t b : {0x40, 0x00, 0x00, 0x00, 0x00, 0x95}) {
    cart.IoWrite(kMmc64Data, b, t);
    EXPECT_EQ(cart.IoRead(kMmc64Status, t + 31) & kMmc64StatusBusy, kMmc64StatusBusy);
    t += 32;
    EXPECT_EQ(cart.IoRead(kMmc64Status, t) & kMmc64StatusBusy, 0);
  }
  // Write trigger: reading $df10 starts nothing.
  cart.IoWrite(kMmc64Data, 0xff, t);
  t += 32;
  EXPECT_EQ(cart.IoRead(kMmc64Data, t), 0xff);  // the card's response delay
  EXPECT_EQ(cart.IoRead(kMmc64Data, t), 0xff);
  EXPECT_EQ(cart.Transfers(), 17u);
  // Read trigger at 8 MHz: each read returns the last byte and clocks the next.
  cart.IoWrite(kMmc64Control, 0x01 | kMmc64CtrlFastClock | kMmc64CtrlReadTrigger, t);
  EXPECT_EQ(cart.IoRead(kMmc64Data, t), 0xff);
  EXPECT_EQ(cart.IoRead(kMmc64Data, t + 4), kR1Idle);
  EXPECT_EQ(cart.Transfers(), 19u);
  EXPECT_EQ(cart.Overruns(), 0u);

  // Too early: the previous byte, and an overrun each time.
  cart.IoWrite(kMmc64Control, 0x01, t + 10);
  cart.IoWrite(kMmc64Data, 0x40, t + 10);
  EXPECT_EQ(cart.IoRead(kMmc64Data, t + 20), 0xff);
  cart.IoWrite(kMmc64Data, 0x00, t + 30);
  EXPECT_EQ(cart.Overruns(), 2u);
}

TEST(Mmc64Test, SwitchingOffNeedsTheUnlockSequence) {
  Memory mem;
  Mmc64 cart(mem, nullptr);
  cart.IoWrite(kMmc64Control, 0x83, 0);
  EXPECT_EQ(cart.IoRead(kMmc64Control, 0), 0x03);

  cart.IoWrite(kMmc64Ident, 0x55, 0);
  cart.IoWrite(kMmc64Ident, 0xaa, 0);
  cart.IoWrite(kMmc64Control, 0x83, 0);
  // Off: the registers are gone, the memory below shows through.
  mem[kMmc64Status] = 0x12;
  EXPECT_EQ(cart.IoRead(kMmc64Status, 0), 0x12);
  cart.IoWrite(kMmc64Data, 0x34, 0);
  EXPECT_EQ(mem[kMmc64Data], 0x34);
  EXPECT_EQ(cart.Transfers(), 0u);

  cart.IoWrite(kMmc64Ident, 0x0a, 0);
  cart.IoWrite(kMmc64Ident, 0x1c, 0);
  EXPECT_EQ(cart.IoRead(kMmc64Control, 0), 0x03);
  EXPECT_EQ(cart.IoRead(kMmc64Status, 0), 0x0e);
}

}  // namespace
}  // namespace tvx::sim
