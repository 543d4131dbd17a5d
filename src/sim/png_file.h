// Writes a picture as an 8-bit RGB PNG file. The file appears whole or not
// at all: it is written under a temporary name beside the target and
// renamed when complete.
#pragma once

#include "sim/picture.h"
#include "util/result.h"

#include <string>

namespace tvx::sim {

Status WritePng(const Picture& picture, const std::string& path);

}  // namespace tvx::sim
