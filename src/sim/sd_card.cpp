#include "sim/sd_card.h"

#include <utility>

namespace tvx::sim {
namespace {

constexpr uint8_t kCmd0 = 0;
constexpr uint8_t kCmd1 = 1;
constexpr uint8_t kCmd16 = 16;
constexpr uint8_t kCmd17 = 17;
constexpr uint8_t kCmd24 = 24;
constexpr uint8_t kCmd0Crc = 0x95;
constexpr int kPowerUpBytes = 10;  // 80 clocks, at least the 74 a card needs

}  // namespace

uint16_t DataCrc16(const uint8_t* data, size_t len) {
  uint16_t crc = 0;
  for (size_t k = 0; k < len; ++k) {
    crc = static_cast<uint16_t>(crc ^ (data[k] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

SdCard::SdCard(std::unique_ptr<CardStorage> storage, SdCardOptions options)
    : storage_(std::move(storage)), options_(options) {}

uint8_t SdCard::R1(uint8_t bits) const {
  return static_cast<uint8_t>(bits | (state_ == State::Ready ? 0 : kR1Idle));
}

uint8_t SdCard::Transfer(uint8_t mosi, bool selected) {
  if (!selected) {
    if (state_ == State::PowerUp && powerupClocks_ < kPowerUpBytes) ++powerupClocks_;
    phase_ = Phase::Command;
    cmdLen_ = 0;
    out_.clear();
    outPos_ = 0;
    return 0xff;
  }
  switch (phase_) {
    case Phase::Talking: {
      const uint8_t out = out_[outPos_++];
      if (outPos_ == out_.size()) {
        out_.clear();
        outPos_ = 0;
        phase_ = afterTalking_;
      }
      return out;
    }
    case Phase::Command:
      if (cmdLen_ == 0 && (mosi & 0xc0) != 0x40) return 0xff;  // not a start byte
      cmd_[cmdLen_++] = mosi;
      if (cmdLen_ == cmd_.size()) {
        cmdLen_ = 0;
        Execute();
      }
      return 0xff;
    case Phase::WriteWait:
      if (mosi == kDataToken) {
        phase_ = Phase::WriteData;
        writeLen_ = 0;
      } else if (mosi != 0xff) {
        phase_ = Phase::Command;  // anything but a token or filler ends the write
      }
      return 0xff;
    case Phase::WriteData:
      writeBuf_[writeLen_++] = mosi;
      if (writeLen_ == writeBuf_.size()) FinishWrite();
      return 0xff;
  }
  return 0xff;
}

void SdCard::Respond(uint8_t r1) {
  out_.assign(static_cast<size_t>(options_.responseDelay), 0xff);
  out_.push_back(r1);
  outPos_ = 0;
  phase_ = Phase::Talking;
  afterTalking_ = Phase::Command;
}

void SdCard::Execute() {
  const uint8_t index = cmd_[0] & 0x3f;
  const uint32_t arg = static_cast<uint32_t>(cmd_[1]) << 24 | static_cast<uint32_t>(cmd_[2]) << 16 |
                       static_cast<uint32_t>(cmd_[3]) << 8 | cmd_[4];
  if (state_ == State::PowerUp) {
    // Outside SPI mode only a proper CMD0 after the power-up clocks is seen.
    if (index != kCmd0 || cmd_[5] != kCmd0Crc || powerupClocks_ < kPowerUpBytes) return;
    state_ = State::Idle;
    cmd1Count_ = 0;
    Respond(R1(0));
    return;
  }
  switch (index) {
    case kCmd0:
      state_ = State::Idle;
      cmd1Count_ = 0;
      Respond(R1(0));
      return;
    case kCmd1:
      if (state_ == State::Idle && ++cmd1Count_ > options_.idlePolls) state_ = State::Ready;
      Respond(R1(0));
      return;
    default:
      break;
  }
  if (state_ != State::Ready || (index != kCmd16 && index != kCmd17 && index != kCmd24)) {
    Respond(R1(kR1IllegalCommand));
    return;
  }
  if (index == kCmd16) {
    Respond(arg == kCardBlockSize ? 0 : kR1ParameterError);
    return;
  }
  if (arg % kCardBlockSize != 0) {
    Respond(kR1AddressError);
    return;
  }
  const uint32_t block = arg / kCardBlockSize;
  if (block >= storage_->Blocks()) {
    Respond(kR1ParameterError);
    return;
  }
  if (index == kCmd17) {
    StartRead(block);
    return;
  }
  Respond(0);
  afterTalking_ = Phase::WriteWait;
  writeBlock_ = block;
}

void SdCard::StartRead(uint32_t block) {
  std::array<uint8_t, kCardBlockSize> data{};
  const bool read = options_.readErrorToken == 0 && storage_->ReadBlock(block, data);
  Respond(0);
  out_.insert(out_.end(), static_cast<size_t>(options_.readDelay), 0xff);
  if (!read) {
    // A data error token in place of the block: bit 0 "error" at least.
    out_.push_back(static_cast<uint8_t>((options_.readErrorToken & 0x0f) | 0x01));
    return;
  }
  out_.push_back(kDataToken);
  out_.insert(out_.end(), data.begin(), data.end());
  const uint16_t crc = DataCrc16(data.data(), data.size());
  out_.push_back(static_cast<uint8_t>(crc >> 8));
  out_.push_back(static_cast<uint8_t>(crc));
  ++blocksRead_;
}

void SdCard::FinishWrite() {
  const bool written = !options_.writeProtected &&
                       storage_->WriteBlock(writeBlock_, std::span<const uint8_t, kCardBlockSize>(
                                                              writeBuf_.data(), kCardBlockSize));
  if (written) ++blocksWritten_;
  // The data response comes with the byte after the CRC, then busy bytes.
  out_.assign(1, written ? kDataAccepted : kDataWriteError);
  out_.insert(out_.end(), static_cast<size_t>(options_.busyBytes), 0x00);
  outPos_ = 0;
  phase_ = Phase::Talking;
  afterTalking_ = Phase::Command;
}

}  // namespace tvx::sim
