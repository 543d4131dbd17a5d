#include "commands/memaddr.h"

#include "commands/util.h"
#include "util/format.h"

namespace tvx {

OffsetSplit SplitOffset(const std::string& word) {
  size_t open = word.find('[');
  size_t close = word.find(']');
  if (open == std::string::npos || close == std::string::npos || open > close || close != word.size() - 1) {
    return {word, ""};
  }
  return {word.substr(0, open), word.substr(open + 1, close - open - 1)};
}

Result<MemAddress> ParseMemAddress(const std::string& word, const char* stmt, CompilerContext& ctx) {
  MemAddress a;
  OffsetSplit split = SplitOffset(word);
  auto base = ParseOperand(split.base, ctx);
  if (!base) return Wrapf(base.error(), "%s: invalid address: %w", stmt);
  if (base->isVar) {
    a.isAddrVar = true;
    a.addrVarName = base->varName;
    a.addrVarKind = base->kind;
    Symbol* s = ctx.symbols.Lookup(split.base, ctx.CurrentScope());
    a.isZPPointer = s != nullptr && s->IsZeroPagePointer();
  } else {
    a.addrValue = base->value;
  }
  if (split.offset.empty()) return a;
  if (!a.isZPPointer) return Errorf("%s: offset [%s] only allowed with zero-page word pointer", stmt, split.offset);
  a.hasOffset = true;
  auto off = ParseOperand(split.offset, ctx);
  if (!off) return Wrapf(off.error(), "%s: invalid offset: %w", stmt);
  if (off->isVar) {
    if (off->kind != kVarByte) return Errorf("%s: offset variable %q must be byte type", stmt, split.offset);
    a.isOffsetVar = true;
    a.offsetVarName = off->varName;
  } else {
    if (off->value > 255) return Errorf("%s: offset value %d out of byte range", stmt, off->value);
    a.offsetValue = static_cast<uint8_t>(off->value);
  }
  return a;
}

std::string YLoad(const MemAddress& a) {
  if (!a.hasOffset) return "\tldy #0";
  if (a.isOffsetVar) return Sprintf("\tldy %s", a.offsetVarName);
  return Sprintf("\tldy #%d", static_cast<int>(a.offsetValue));
}

bool SecondByteCanWrap(const MemAddress& a) { return a.isOffsetVar || (a.hasOffset && a.offsetValue == 255); }

// "bne *+4" skips the two bytes of the zero-page inc or dec.
std::vector<std::string> StepPointerIfWrapped(const std::string& pointer) {
  return {"\tbne *+4", Sprintf("\tinc %s+1", pointer)};
}

std::vector<std::string> StepPointerBack(const std::string& pointer) {
  return {"\ttya", "\tbne *+4", Sprintf("\tdec %s+1", pointer)};
}

bool ImmutableCodeOn(const PragmaSet& set) {
  auto it = set.m.find("_P_USE_IMMUTABLE_CODE");
  return it != set.m.end() && !it->second.empty() && it->second != "0";
}

Error ImmutableCodeError(const char* stmt) {
  return Errorf(
      "%s: USE_IMMUTABLE_CODE pragma set but construct requires self-modifying code (consider using zero page word "
      "for address)",
      stmt);
}

}  // namespace tvx
