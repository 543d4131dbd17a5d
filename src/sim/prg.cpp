#include "sim/prg.h"

#include "sim/memory.h"
#include "util/readfile.h"

namespace tvx::sim {

Result<Prg> ParsePrg(std::span<const uint8_t> image) {
  if (image.size() < 2) {
    return Errorf("program file too short: %d bytes, need at least 2 for the load address",
                  static_cast<int>(image.size()));
  }
  Prg prg;
  prg.loadAddress = static_cast<uint16_t>(image[0] | image[1] << 8);
  prg.data.assign(image.begin() + 2, image.end());
  if (prg.data.size() > Memory::kSize - prg.loadAddress) {
    return Errorf("program does not fit in memory: %d bytes at $%04x",
                  static_cast<int>(prg.data.size()), prg.loadAddress);
  }
  return prg;
}

Result<Prg> ReadPrgFile(const std::string& path) {
  std::string image;
  switch (ReadWholeFile(path, &image)) {
    case ReadFileStatus::OpenFailed: return Errorf("cannot open %q", path);
    case ReadFileStatus::ReadFailed: return Errorf("cannot read %q", path);
    case ReadFileStatus::Ok: break;
  }
  auto prg = ParsePrg(std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
  if (!prg.ok()) return Wrapf(prg.error(), "%s: %w", path);
  return prg;
}

std::optional<uint16_t> FindSysAddress(const Prg& prg) {
  if (prg.loadAddress != kBasicStart) return std::nullopt;
  const std::vector<uint8_t>& d = prg.data;
  // Link (2 bytes), line number (2 bytes), then the tokenised text up to a zero.
  if (d.size() < 5 || (d[0] == 0 && d[1] == 0)) return std::nullopt;
  size_t k = 4;
  auto skipFiller = [&] {
    while (k < d.size() && (d[k] == ' ' || d[k] == '(')) ++k;
  };
  while (k < d.size() && d[k] == ' ') ++k;
  if (k >= d.size() || d[k] != kSysToken) return std::nullopt;
  ++k;
  skipFiller();
  unsigned value = 0;
  size_t digits = 0;
  for (; k < d.size() && d[k] >= '0' && d[k] <= '9'; ++k, ++digits) {
    value = value * 10 + (d[k] - '0');
    if (value > 0xffff) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  // The line must end (with a zero byte) inside the file.
  for (; k < d.size(); ++k) {
    if (d[k] == 0) return static_cast<uint16_t>(value);
  }
  return std::nullopt;
}

uint16_t StartAddress(const Prg& prg) {
  return FindSysAddress(prg).value_or(prg.loadAddress);
}

}  // namespace tvx::sim
