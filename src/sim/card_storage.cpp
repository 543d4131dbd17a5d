#include "sim/card_storage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tvx::sim {
namespace {

uint32_t BlocksOf(uint64_t size) {
  return static_cast<uint32_t>(std::min<uint64_t>(size / kCardBlockSize, UINT32_MAX / kCardBlockSize + 1));
}

}  // namespace

std::unique_ptr<CardStorage> CardStorage::FromBytes(std::vector<uint8_t> bytes) {
  std::unique_ptr<CardStorage> storage(new CardStorage());
  storage->blocks_ = BlocksOf(bytes.size());
  storage->bytes_ = std::move(bytes);
  return storage;
}

Result<std::unique_ptr<CardStorage>> CardStorage::OpenFile(const std::string& path, bool read_only) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Errorf("card image %q is not a file", path);
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return Errorf("cannot read the size of card image %q", path);
  std::unique_ptr<CardStorage> storage(new CardStorage());
  auto mode = std::ios::binary | std::ios::in;
  if (!read_only) mode |= std::ios::out;
  storage->file_.open(path, mode);
  if (!storage->file_) {
    return Errorf(read_only ? "cannot open card image %q" : "cannot open card image %q for writing", path);
  }
  storage->is_file_ = true;
  storage->read_only_ = read_only;
  storage->blocks_ = BlocksOf(size);
  return storage;
}

bool CardStorage::ReadBlock(uint32_t index, std::span<uint8_t, kCardBlockSize> out) {
  if (index >= blocks_) return false;
  const uint64_t offset = uint64_t{index} * kCardBlockSize;
  if (!is_file_) {
    std::memcpy(out.data(), bytes_.data() + offset, kCardBlockSize);
    return true;
  }
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(offset));
  file_.read(reinterpret_cast<char*>(out.data()), kCardBlockSize);
  return static_cast<bool>(file_);
}

bool CardStorage::WriteBlock(uint32_t index, std::span<const uint8_t, kCardBlockSize> data) {
  if (index >= blocks_ || read_only_) return false;
  const uint64_t offset = uint64_t{index} * kCardBlockSize;
  if (!is_file_) {
    std::memcpy(bytes_.data() + offset, data.data(), kCardBlockSize);
    return true;
  }
  file_.clear();
  file_.seekp(static_cast<std::streamoff>(offset));
  file_.write(reinterpret_cast<const char*>(data.data()), kCardBlockSize);
  file_.flush();
  return static_cast<bool>(file_);
}

}  // namespace tvx::sim
