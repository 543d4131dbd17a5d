#include "driver/output_names.h"

#include <cctype>

namespace tvx {

std::string DefaultOutputName(const std::string& input, const std::string& newExt) {
  size_t slash = input.find_last_of("/\\");
  std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
  size_t dot = input.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    size_t extLen = input.size() - dot;
    base.resize(base.size() - extLen);
  }
  return base + newExt;
}

bool HasExtensionFold(const std::string& path, const std::string& ext) {
  if (path.size() < ext.size()) return false;
  size_t off = path.size() - ext.size();
  for (size_t i = 0; i < ext.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(path[off + i])) != std::tolower(static_cast<unsigned char>(ext[i]))) {
      return false;
    }
  }
  return true;
}

std::string EnsureExtension(const std::string& path, const std::string& ext) {
  return HasExtensionFold(path, ext) ? path : path + ext;
}

}  // namespace tvx
