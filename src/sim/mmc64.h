// The MMC64 cartridge: an SPI port to an MMC/SD card slot in the C64's I/O
// area 2, seen by the simulated CPU as an I/O page ($df00-$dfff). Only the
// four registers are the cartridge's; the rest of the page stays plain memory.
//
//   $df10 SPI data: a write starts a transfer of the byte to the card; a read
//         returns the byte received last. In read-trigger mode ($df11 bit 6)
//         a read also starts the next transfer, sending $ff. Writes start a
//         transfer in both modes.
//   $df11 control: bit 1 deselects the card (0 = selected), bit 2 picks the
//         8 MHz clock (else 250 kHz), bit 6 the read trigger, bit 7 switches
//         the cartridge off (only after writing $55, $aa to $df13; writing
//         $0a, $1c to $df13 switches it on again). The other bits are kept
//         and read back but change nothing here.
//   $df12 status (read only): bit 0 transfer in progress, bits 1/2 the
//         GAME/EXROM lines (1, nothing attached), bit 3 no card, bit 4 card
//         write-protected, bit 5 flash jumper (never set).
//   $df13 $64 while the card is selected, else the hardware revision $01.
//
// A transfer takes 1 cycle at 8 MHz and 32 cycles at 250 kHz. Its result is
// readable from $df10 when it has finished; a read of $df10 before that gets
// the previous byte, and starting a transfer before the last one finished is
// what a real cartridge would garble. Both count as Overruns(), so tests can
// check that a driver waits where it must.
#pragma once

#include "sim/cpu.h"
#include "sim/memory.h"
#include "sim/sd_card.h"

#include <cstdint>

namespace tvx::sim {

inline constexpr uint16_t kMmc64Data = 0xdf10;
inline constexpr uint16_t kMmc64Control = 0xdf11;
inline constexpr uint16_t kMmc64Status = 0xdf12;
inline constexpr uint16_t kMmc64Ident = 0xdf13;

inline constexpr uint8_t kMmc64CtrlDeselect = 0x02;
inline constexpr uint8_t kMmc64CtrlFastClock = 0x04;
inline constexpr uint8_t kMmc64CtrlReadTrigger = 0x40;
inline constexpr uint8_t kMmc64CtrlDisabled = 0x80;
// After the cartridge's boot ROM has started BASIC: ROM off, card deselected,
// slow clock, write trigger.
inline constexpr uint8_t kMmc64CtrlAtStart = 0x03;

inline constexpr uint8_t kMmc64StatusBusy = 0x01;
inline constexpr uint8_t kMmc64StatusLines = 0x06;  // GAME and EXROM high
inline constexpr uint8_t kMmc64StatusNoCard = 0x08;
inline constexpr uint8_t kMmc64StatusWriteProtected = 0x10;

inline constexpr uint8_t kMmc64IdentSelected = 0x64;
inline constexpr uint8_t kMmc64Revision = 0x01;

inline constexpr uint64_t kMmc64FastTransferCycles = 1;
inline constexpr uint64_t kMmc64SlowTransferCycles = 32;

class Mmc64 : public IoHandler {
 public:
  // card may be null: an empty slot. The card must outlive the cartridge.
  Mmc64(Memory& memory, SdCard* card);

  // Maps the cartridge's page into cpu.
  void Install(Cpu& cpu);

  uint8_t IoRead(uint16_t addr, uint64_t cycle) override;
  void IoWrite(uint16_t addr, uint8_t value, uint64_t cycle) override;

  uint8_t Control() const { return control_; }
  uint64_t Transfers() const { return transfers_; }
  uint64_t Overruns() const { return overruns_; }

 private:
  void StartTransfer(uint8_t mosi, uint64_t cycle);
  bool Busy(uint64_t cycle) const { return cycle < doneAt_; }
  bool Disabled() const { return (control_ & kMmc64CtrlDisabled) != 0; }

  Memory& mem_;
  SdCard* card_;
  uint8_t control_ = kMmc64CtrlAtStart;
  uint8_t received_ = 0xff;       // result of the last transfer
  uint8_t receivedBefore_ = 0xff;  // result of the one before
  uint64_t doneAt_ = 0;          // cycle at which the last transfer finishes
  uint8_t lastIdentWrite_ = 0;
  bool unlocked_ = false;
  uint64_t transfers_ = 0;
  uint64_t overruns_ = 0;
};

}  // namespace tvx::sim
