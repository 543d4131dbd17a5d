// Files of the embedded library written to a cache folder, so that an
// editor can open them.
#pragma once

#include <string>

#include "util/result.h"

namespace tvx::lsp {

// The path on disk of an embedded library file ("<embedded>/name"), written
// there on first use. cacheDir empty: $XDG_CACHE_HOME/tevix, else
// ~/.cache/tevix. The files of each tevix version have a folder of their own.
Result<std::string> CacheEmbeddedFile(const std::string& embeddedName, const std::string& cacheDir);

}  // namespace tvx::lsp
