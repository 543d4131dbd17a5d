// Reading a whole file with plain system calls.
#pragma once

#include <string>

namespace tvx {

enum class ReadFileStatus { Ok, OpenFailed, ReadFailed };

// Reads the file at path into *content (replacing what it held). On a
// failure errno tells why.
ReadFileStatus ReadWholeFile(const std::string& path, std::string* content);

}  // namespace tvx
