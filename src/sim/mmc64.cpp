#include "sim/mmc64.h"

namespace tvx::sim {
namespace {

constexpr uint8_t kUnlock1 = 0x55, kUnlock2 = 0xaa;
constexpr uint8_t kEnable1 = 0x0a, kEnable2 = 0x1c;

}  // namespace

Mmc64::Mmc64(Memory& memory, SdCard* card) : mem_(memory), card_(card) {}

void Mmc64::Install(Cpu& cpu) { cpu.SetIoPages(kMmc64Data >> 8, kMmc64Data >> 8, this); }

void Mmc64::StartTransfer(uint8_t mosi, uint64_t cycle) {
  if (Busy(cycle)) ++overruns_;
  ++transfers_;
  const bool selected = (control_ & kMmc64CtrlDeselect) == 0;
  receivedBefore_ = received_;
  received_ = card_ != nullptr ? card_->Transfer(mosi, selected) : 0xff;
  doneAt_ = cycle + ((control_ & kMmc64CtrlFastClock) ? kMmc64FastTransferCycles : kMmc64SlowTransferCycles);
}

uint8_t Mmc64::IoRead(uint16_t addr, uint64_t cycle) {
  if (addr < kMmc64Data || addr > kMmc64Ident || Disabled()) return mem_[addr];
  switch (addr) {
    case kMmc64Data: {
      uint8_t value = received_;
      if (Busy(cycle)) {
        ++overruns_;
        value = receivedBefore_;
      }
      if (control_ & kMmc64CtrlReadTrigger) StartTransfer(0xff, cycle);
      return value;
    }
    case kMmc64Control:
      return control_;
    case kMmc64Status: {
      uint8_t status = kMmc64StatusLines;
      if (Busy(cycle)) status |= kMmc64StatusBusy;
      if (card_ == nullptr) status |= kMmc64StatusNoCard;
      if (card_ != nullptr && card_->WriteProtected()) status |= kMmc64StatusWriteProtected;
      return status;
    }
    default:
      return (control_ & kMmc64CtrlDeselect) ? kMmc64Revision : kMmc64IdentSelected;
  }
}

void Mmc64::IoWrite(uint16_t addr, uint8_t value, uint64_t cycle) {
  if (addr == kMmc64Ident) {
    // The cartridge watches this register even while it is switched off.
    if (lastIdentWrite_ == kEnable1 && value == kEnable2) control_ &= ~kMmc64CtrlDisabled;
    unlocked_ = lastIdentWrite_ == kUnlock1 && value == kUnlock2;
    lastIdentWrite_ = value;
    return;
  }
  if (addr < kMmc64Data || addr > kMmc64Ident || Disabled()) {
    mem_[addr] = value;
    return;
  }
  if (addr == kMmc64Data) {
    StartTransfer(value, cycle);
  } else if (addr == kMmc64Control) {
    if (!unlocked_) value = static_cast<uint8_t>((value & ~kMmc64CtrlDisabled) | (control_ & kMmc64CtrlDisabled));
    control_ = value;
  }
  // $df12 is read only.
}

}  // namespace tvx::sim
