// tevix-run's work on arbitrary program files and card images: split the
// bytes into load address and data, load them, and run from the SYS address
// (or the load address) for a bounded number of cycles, with text input for
// CHRIN/GETIN and a card in the MMC64 cartridge.
//
// Input: two bytes giving the length N of the program file (low byte
// first), the program file's N bytes, then the card: nothing leaves the slot
// empty; otherwise a first byte that sets the write-protect tab when odd,
// and the card image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sim/card_storage.h"
#include "sim/prg.h"
#include "sim/runner.h"
#include "sim/sd_card.h"

namespace {

// Cycles per run: enough for loops, ROM calls, card commands and
// self-modifying code to show up, few enough for thousands of runs a second.
constexpr uint64_t kFuzzCycles = 200000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t n = data[0] | (size_t{data[1]} << 8);
  std::span<const uint8_t> rest(data + 2, size - 2);
  if (n > rest.size()) n = rest.size();
  auto prg = tvx::sim::ParsePrg(rest.first(n));
  if (!prg.ok()) return 0;

  std::unique_ptr<tvx::sim::SdCard> card;
  std::span<const uint8_t> image = rest.subspan(n);
  if (!image.empty()) {
    bool writeProtected = image[0] & 1;
    image = image.subspan(1);
    card = std::make_unique<tvx::sim::SdCard>(
        tvx::sim::CardStorage::FromBytes(std::vector<uint8_t>(image.begin(), image.end())),
        tvx::sim::SdCardOptions{.writeProtected = writeProtected});
  }

  tvx::sim::C64RunOptions opts;
  opts.input = "Y\n12\n";
  opts.maxCycles = kFuzzCycles;
  opts.card = card.get();
  tvx::sim::C64RunResult run = tvx::sim::RunC64(*prg, opts);
  if (run.cycles > kFuzzCycles + 16) __builtin_trap();  // the bound holds
  tvx::sim::PetsciiToText(run.output);
  return 0;
}
