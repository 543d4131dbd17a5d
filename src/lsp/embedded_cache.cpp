#include "lsp/embedded_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"
#include "preproc/embeddedlib.h"
#include "preproc/hybridfilereader.h"
#include "util/strings.h"

namespace tvx::lsp {
namespace {

Status MakeDirs(const std::string& path) {
  for (size_t p = 1; p <= path.size(); ++p) {
    if (p != path.size() && path[p] != '/') continue;
    std::string part = path.substr(0, p);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return Errorf("mkdir %s: %s", part, std::strerror(errno));
    }
  }
  return Ok();
}

std::string DefaultCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/tevix";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.cache/tevix";
  return "/tmp/tevix-cache";
}

}  // namespace

Result<std::string> CacheEmbeddedFile(const std::string& embeddedName, const std::string& cacheDir) {
  std::string prefix = std::string(kEmbeddedDir) + "/";
  if (!StartsWith(embeddedName, prefix)) return Errorf("not an embedded library file: %s", embeddedName);
  std::string name = embeddedName.substr(prefix.size());
  if (name.empty() || name.find("..") != std::string::npos) return Errorf("not an embedded library file: %s", embeddedName);
  std::optional<std::string_view> content = EmbeddedFileContent("lib/" + name);
  if (!content) return Errorf("embedded library file not found: %s", embeddedName);
  std::string dir = (cacheDir.empty() ? DefaultCacheDir() : cacheDir) + "/lib-" + kVersion;
  std::string path = dir + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) == content->size()) return path;
  if (Status s = MakeDirs(path.substr(0, path.rfind('/'))); !s.ok()) return s.error();
  // Written under a temporary name and renamed, so that no reader ever sees
  // half a file.
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return Errorf("create %s: %s", tmp, std::strerror(errno));
  bool ok = std::fwrite(content->data(), 1, content->size(), f) == content->size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return Errorf("write %s failed", path);
  }
  return path;
}

}  // namespace tvx::lsp
