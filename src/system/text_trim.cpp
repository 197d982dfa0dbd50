// trimWhitespaceAndNewlines: decoding one code point at each end until a non-blank one.
#include "system/text_trim.h"

#include <cstddef>

namespace tidepool {
namespace {

// Trims by whole code points from both ends: forwards the lead byte tells the length, backwards
// continuation bytes are stepped over until the lead is found. The result is a view into the
// caller's text and must not outlive it.
bool isBlank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    return 2;
}

char32_t decodeAt(std::string_view text, size_t start, size_t length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[start + i]); };
    if (length == 1) {
        return byte(0);
    }
    // Keeps the payload bits of the lead byte: for length 3 the mask is 0x0F, so E3 80 80 yields
    // 3, then 0xC0, then 0x3000.
    char32_t c = byte(0) & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return c;
}

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view utf8) {
    size_t begin = 0;
    while (begin < utf8.size()) {
        const size_t length = sequenceLength(static_cast<unsigned char>(utf8[begin]));
        // The length is tested first, so a sequence cut off at the end is never decoded.
        if (begin + length > utf8.size() || !isBlank(decodeAt(utf8, begin, length))) {
            break;
        }
        begin += length;
    }
    size_t end = utf8.size();
    // Stopping at begin leaves an empty view for text that is all blank.
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && isContinuation(utf8[start])) {
            --start;
        }
        if (!isBlank(decodeAt(utf8, start, end - start))) {
            break;
        }
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

} // namespace tidepool
