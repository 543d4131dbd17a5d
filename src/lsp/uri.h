// file: URIs as editors send them, and the paths they name.
#pragma once

#include <string>
#include <string_view>

namespace tvx::lsp {

// The path of a file: URI ("file:///home/me/a%20b.tvx" -> "/home/me/a b.tvx");
// any other URI is returned as it is.
std::string UriToPath(std::string_view uri);
// The file: URI of an absolute path, with the bytes a URI cannot hold escaped.
std::string PathToUri(std::string_view path);

}  // namespace tvx::lsp
