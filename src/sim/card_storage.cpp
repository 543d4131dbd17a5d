/*
 * Keeps a card's blocks either in a byte vector or in an open image file, and fd_ tells which:
 * below zero means memory. The two factories set the block count once from the size, and ReadBlock
 * and WriteBlock check the index against it before they turn it into a byte offset. File transfers
 * go through ReadAt and WriteAt, which move one whole block or report failure.
 */
#include "sim/card_storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tvx::sim {
namespace {

uint32_t BlocksOf(uint64_t size) {
  // 1000 bytes give 1 block. The cap is 8388607 + 1 = 8388608 blocks, exactly 4 GiB, and the
  // minimum is taken in 64 bits before the result is narrowed.
  return static_cast<uint32_t>(std::min<uint64_t>(size / kCardBlockSize, UINT32_MAX / kCardBlockSize + 1));
}

// One whole block at offset of fd; false on an error or a short transfer.
bool ReadAt(int fd, uint8_t* data, uint64_t offset) {
  size_t done = 0;
  while (done < kCardBlockSize) {
    ssize_t n = pread(fd, data + done, kCardBlockSize - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended inside the block, for example because it shrank after it was
    // opened; going on would loop forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, const uint8_t* data, uint64_t offset) {
  size_t done = 0;
  while (done < kCardBlockSize) {
    ssize_t n = pwrite(fd, data + done, kCardBlockSize - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<CardStorage> CardStorage::FromBytes(std::vector<uint8_t> bytes) {
  std::unique_ptr<CardStorage> storage(new CardStorage());
  // Counted before the move takes the vector's contents away.
  storage->blocks_ = BlocksOf(bytes.size());
  storage->bytes_ = std::move(bytes);
  return storage;
}

CardStorage::~CardStorage() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<CardStorage>> CardStorage::OpenFile(const std::string& path, bool readOnly) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Errorf("card image %q is not a file", path);
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return Errorf("cannot read the size of card image %q", path);
  std::unique_ptr<CardStorage> storage(new CardStorage());
  // From here on the storage object owns the descriptor, and its destructor closes it.
  storage->fd_ = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (storage->fd_ < 0) {
    return Errorf(readOnly ? "cannot open card image %q" : "cannot open card image %q for writing", path);
  }
  storage->readOnly_ = readOnly;
  storage->blocks_ = BlocksOf(size);
  return storage;
}

bool CardStorage::ReadBlock(uint32_t index, std::span<uint8_t, kCardBlockSize> out) {
  if (index >= blocks_) return false;
  const uint64_t offset = uint64_t{index} * kCardBlockSize;
  if (fd_ < 0) {
    std::memcpy(out.data(), bytes_.data() + offset, kCardBlockSize);
    return true;
  }
  return ReadAt(fd_, out.data(), offset);
}

bool CardStorage::WriteBlock(uint32_t index, std::span<const uint8_t, kCardBlockSize> data) {
  if (index >= blocks_ || readOnly_) return false;
  const uint64_t offset = uint64_t{index} * kCardBlockSize;
  if (fd_ < 0) {
    std::memcpy(bytes_.data() + offset, data.data(), kCardBlockSize);
    return true;
  }
  return WriteAt(fd_, data.data(), offset);
}

}  // namespace tvx::sim
