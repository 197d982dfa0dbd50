// fmtTok: token counts in thousands and millions.
#include "usage/fmt_tok.h"

#include <charconv>

namespace tidepool {

// Picks the unit by size, so 999999 gives "999K" and 1000000 gives "1.0M"; a negative count takes
// the plain branch and prints in full.
std::string fmtTok(int64_t n) {
    if (n >= 1000000) {
        char text[64];
        const auto result =
            std::to_chars(text, text + sizeof text, static_cast<double>(n) / 1000000.0,
                          std::chars_format::fixed, 1);
        return std::string(text, result.ptr) + "M";
    }
    if (n < 1000) {
        return std::to_string(n);
    }
    return std::to_string(n / 1000) + "K";
}

} // namespace tidepool
