// Layout of the table that the build generates from the files under lib/
// (see embed_lib.cmake). Only embeddedlib.cpp reads it.
#pragma once

#include <cstddef>

namespace tvx::embedded_data {

struct Entry {
  const char* path;  // "lib/..." with "/" separators
  const unsigned char* data;
  std::size_t size;
};

extern const Entry kEntries[];  // kCount entries, then one with a null path
extern const std::size_t kCount;

}  // namespace tvx::embedded_data
