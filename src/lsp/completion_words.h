// The fixed words completion offers: statement keywords, directives and
// pragma names.
#pragma once

#include <vector>

namespace tvx::lsp {

const std::vector<const char*>& KeywordNames();
const std::vector<const char*>& DirectiveNames();
const std::vector<const char*>& PragmaNames();

}  // namespace tvx::lsp
