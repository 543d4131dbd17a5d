// Go-style quoting of strings for messages (the %q placeholder).
#pragma once

#include <string>
#include <string_view>

namespace tvx {

// Quote returns s in double quotes with escapes: \" \\ \a \b \f \n \r \t \v,
// other control bytes as \xNN, printable UTF-8 kept, non-printable code points
// as \uNNNN or \UNNNNNNNN, and invalid UTF-8 bytes as \xNN.
std::string Quote(std::string_view s);

}  // namespace tvx
