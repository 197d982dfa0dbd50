// Writing text as one word that a POSIX shell reads back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace tidepool {

// `text` in single quotes for a POSIX shell; each ' inside becomes '\''.
std::string shellQuoted(std::string_view text);

// `text` as it stands when it holds only characters that no shell treats specially, else
// shellQuoted.
std::string shellWord(std::string_view text);

} // namespace tidepool
