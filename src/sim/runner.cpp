#include "sim/runner.h"

#include "sim/c64.h"
#include "sim/machine.h"

namespace tvx::sim {

C64RunResult RunC64(const Prg& prg, const C64RunOptions& options) {
  C64Machine machine(prg, options);
  return machine.Finish(machine.Run());
}

std::string PetsciiToText(std::string_view petscii) {
  std::string text(petscii);
  for (char& ch : text) {
    if (ch == static_cast<char>(kPetsciiReturn)) ch = '\n';
  }
  return text;
}

std::string TextToPetscii(std::string_view text) {
  std::string petscii(text);
  for (char& ch : petscii) {
    if (ch == '\n') ch = static_cast<char>(kPetsciiReturn);
  }
  return petscii;
}

}  // namespace tvx::sim
