// An MMC/SD card of standard capacity in SPI mode, one byte of the bus at a
// time. It answers the commands a block driver needs:
//
//   CMD0  GO_IDLE_STATE      R1 $01; the first one needs the CRC $95 and at
//                            least 74 clocks (10 bytes) sent with the card
//                            deselected after power-up, else no answer
//   CMD1  SEND_OP_COND       R1 $01 while initialising, then $00
//   CMD16 SET_BLOCKLEN       R1 $00 for 512, else the parameter error $40
//   CMD17 READ_SINGLE_BLOCK  R1 $00, $ff bytes, token $fe, 512 bytes, CRC16
//   CMD24 WRITE_BLOCK        R1 $00; after the host's $fe, 512 bytes and two
//                            CRC bytes: data response $05 (or $0d when the
//                            block could not be written), then $00 while busy
//
// Block commands take byte addresses: one that is not a multiple of 512 gets
// the address error $20, a block past the card's end the parameter error $40.
// Before initialisation has finished they get "illegal command" ($04 with the
// idle bit), as does every command the card does not know. A response starts
// after a few $ff bytes (SdCardOptions), so a driver must wait for it.
// Deselecting the card drops a command or data transfer in progress.
#pragma once

#include "sim/card_storage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tvx::sim {

// R1 response bits.
inline constexpr uint8_t kR1Idle = 0x01;
inline constexpr uint8_t kR1IllegalCommand = 0x04;
inline constexpr uint8_t kR1AddressError = 0x20;
inline constexpr uint8_t kR1ParameterError = 0x40;

inline constexpr uint8_t kDataToken = 0xfe;
inline constexpr uint8_t kDataAccepted = 0x05;
inline constexpr uint8_t kDataWriteError = 0x0d;

struct SdCardOptions {
  bool writeProtected = false;  // the card's write-protect tab: writes are refused
  int responseDelay = 1;        // $ff bytes before R1 (the card's NCR)
  int readDelay = 2;            // $ff bytes between R1 and the data token of a read
  int busyBytes = 3;            // $00 bytes after a write's data response
  int idlePolls = 2;            // CMD1 answers "idle" this often before "ready"
  // For tests of bad media: when not 0, a read sends this data error token
  // (bits 0-3) instead of the block.
  uint8_t readErrorToken = 0;
};

class SdCard {
 public:
  explicit SdCard(std::unique_ptr<CardStorage> storage, SdCardOptions options = {});

  // One byte on the bus: mosi is what the host shifts out, the result what
  // the card shifts back ($ff while it does not drive the line).
  uint8_t Transfer(uint8_t mosi, bool selected);

  bool WriteProtected() const { return options_.writeProtected; }
  CardStorage& Storage() { return *storage_; }

  uint64_t BlocksRead() const { return blocksRead_; }
  uint64_t BlocksWritten() const { return blocksWritten_; }

 private:
  enum class State {
    PowerUp,  // not yet in SPI mode: waits for CMD0
    Idle,     // in SPI mode, initialising: waits for CMD1
    Ready,
  };
  enum class Phase {
    Command,    // collecting the six bytes of a command
    Talking,    // sending out_; then `afterTalking_`
    WriteWait,  // waiting for the data token of CMD24
    WriteData,  // collecting 512 data bytes and 2 CRC bytes
  };

  void Execute();
  void Respond(uint8_t r1);
  void StartRead(uint32_t block);
  void FinishWrite();
  uint8_t R1(uint8_t bits) const;

  std::unique_ptr<CardStorage> storage_;
  SdCardOptions options_;
  State state_ = State::PowerUp;
  Phase phase_ = Phase::Command;
  Phase afterTalking_ = Phase::Command;
  int powerupClocks_ = 0;  // bytes clocked while deselected before the first CMD0
  int cmd1Count_ = 0;
  std::array<uint8_t, 6> cmd_{};
  size_t cmdLen_ = 0;
  std::vector<uint8_t> out_;
  size_t outPos_ = 0;
  uint32_t writeBlock_ = 0;
  std::array<uint8_t, kCardBlockSize + 2> writeBuf_{};
  size_t writeLen_ = 0;
  uint64_t blocksRead_ = 0;
  uint64_t blocksWritten_ = 0;
};

// CRC16 of data blocks (polynomial $1021, start value 0), as a card sends it.
uint16_t DataCrc16(const uint8_t* data, size_t len);

}  // namespace tvx::sim
