// Shell quoting: plain words stay as they are, everything else goes in single quotes.
#include "system/shell_word.h"

namespace tidepool {

namespace {

bool isPlainShellCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._+-,:@%=").find(c) != std::string_view::npos;
}

} // namespace

std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string shellWord(std::string_view text) {
    for (const char c : text) {
        if (!isPlainShellCharacter(c)) {
            return shellQuoted(text);
        }
    }
    return text.empty() ? shellQuoted(text) : std::string(text);
}

} // namespace tidepool
