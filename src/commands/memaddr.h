// The address forms shared by PEEK, PEEKW, POKE and POKEW: a literal or
// constant address, a zero-page word pointer with an optional offset
// (ptr[i], ptr[3]), or a byte or word variable that holds the address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/context.h"
#include "preproc/pragma.h"
#include "util/result.h"

namespace tvx {

struct MemAddress {
  std::string addrVarName;  // full name of the address variable
  VarKind addrVarKind = kVarByte;
  uint16_t addrValue = 0;  // literal or constant address
  bool isAddrVar = false;
  bool isZPPointer = false;
  std::string offsetVarName;  // full name of the offset variable
  uint8_t offsetValue = 0;
  bool hasOffset = false;
  bool isOffsetVar = false;

  // The forms that patch the operand of an instruction: PEEK and POKE
  // through any variable other than a zero-page pointer.
  bool PatchesCodeByte() const { return isAddrVar && !isZPPointer; }
  // PEEKW and POKEW patch code only through a word variable.
  bool PatchesCodeWord() const { return isAddrVar && !isZPPointer && addrVarKind == kVarWord; }
};

// "base[offset]" split into its parts; an empty offset counts as none.
struct OffsetSplit {
  std::string base;
  std::string offset;  // empty when there is none
};
OffsetSplit SplitOffset(const std::string& word);

// Parses an address word (with its offset) in the current scope. Messages
// begin with `stmt` and a colon.
Result<MemAddress> ParseMemAddress(const std::string& word, const char* stmt, CompilerContext& ctx);

// The load of Y for the pointer forms: "ldy #0", "ldy o" or "ldy #n".
std::string YLoad(const MemAddress& a);

// The word forms read or write the second byte after "iny". True when Y
// can wrap to 0 there (an offset variable, or the literal offset 255), so
// that the second byte lies in the page after the first.
bool SecondByteCanWrap(const MemAddress& a);

// The lines around the access of the second byte when Y can wrap: the
// pointer's high byte is stepped to the next page while Y is 0, and stepped
// back afterwards ("tya" leaves Y in A).
std::vector<std::string> StepPointerIfWrapped(const std::string& pointer);
std::vector<std::string> StepPointerBack(const std::string& pointer);

// True when the set holds _P_USE_IMMUTABLE_CODE with a value that is neither
// empty nor "0".
bool ImmutableCodeOn(const PragmaSet& set);

// The error of a self-modifying form under _P_USE_IMMUTABLE_CODE.
Error ImmutableCodeError(const char* stmt);

}  // namespace tvx
