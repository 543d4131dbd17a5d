// The blocks behind a simulated memory card: either bytes in memory or an
// image file. A file is read block by block when the card reads, and every
// block written goes straight back to the file, as a real card stores each
// completed block write; nothing is cached, so the file is always current.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tvx::sim {

inline constexpr uint32_t kCardBlockSize = 512;

class CardStorage {
 public:
  // A card made of these bytes; a trailing part shorter than a block is not
  // reachable.
  static std::unique_ptr<CardStorage> FromBytes(std::vector<uint8_t> bytes);

  // A card backed by an image file, opened for reading and writing unless
  // readOnly is set (then the file is never written).
  static Result<std::unique_ptr<CardStorage>> OpenFile(const std::string& path, bool readOnly);

  ~CardStorage();
  CardStorage(const CardStorage&) = delete;
  CardStorage& operator=(const CardStorage&) = delete;

  // Number of whole blocks; byte addresses of a standard-capacity card are
  // 32 bits wide, so at most 4 GiB are reachable.
  uint32_t Blocks() const { return blocks_; }

  // Reads / writes block number index (index < Blocks()). False when the
  // file could not be read or written.
  bool ReadBlock(uint32_t index, std::span<uint8_t, kCardBlockSize> out);
  bool WriteBlock(uint32_t index, std::span<const uint8_t, kCardBlockSize> data);

  bool ReadOnly() const { return readOnly_; }

  // The bytes of a card made with FromBytes (empty for a file).
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  CardStorage() = default;

  std::vector<uint8_t> bytes_;
  int fd_ = -1;  // the image file, or -1
  bool readOnly_ = false;
  uint32_t blocks_ = 0;
};

}  // namespace tvx::sim
