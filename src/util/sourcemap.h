// Source maps: which source line's code each address of a program holds.
//
// The text form, one range a line:
//
//   ; tevix source map: FIRST-LAST<tab>FILE:LINE<tab>TEXT
//   $0810-$0814<tab>/home/me/game.tvx:12<tab>IF a = 1
//
// FIRST and LAST are the first and the last address of the range (both
// included), in hexadecimal with four lower-case digits; FILE is the
// source file as the compiler names it (an absolute path, or "<embedded>/"
// and the library path); TEXT is the source line as the compiler read it.
// Lines starting with ';' and empty lines are comments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tvx {

struct SourceMapEntry {
  uint16_t first = 0;
  uint16_t last = 0;
  std::string file;
  int line = 0;
  std::string text;
};

// The map's text, entries in the given order, with the heading comment.
std::string FormatSourceMap(const std::vector<SourceMapEntry>& entries);

// Reads the text form; an error names the first line that is not an entry.
Result<std::vector<SourceMapEntry>> ParseSourceMap(std::string_view text);

// The entry whose range holds addr (the first one, when ranges overlap), or
// nullptr.
const SourceMapEntry* FindInSourceMap(const std::vector<SourceMapEntry>& entries, uint16_t addr);

}  // namespace tvx
