// Whole percentages from a fraction's shortest decimal form, and the status title.
#include "usage/percent_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace tidepool {

int64_t wholePercent(double fraction) {
    if (std::isnan(fraction)) {
        return 0;
    }
    const bool negative = std::signbit(fraction);
    if (std::isinf(fraction)) {
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    // The shortest decimal form that reads back as `fraction` is the number the user's figure
    // was written as (0.29, not 0.28999999999999998); shifting its digits two places avoids the
    // rounding of a binary product.
    char buffer[40];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, fraction, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));
    const size_t exponentMark = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + exponentMark + 1 + (text[exponentMark + 1] == '+'),
                    text.data() + text.size(), exponent);
    // "d.ddd" between the sign and the mark: the point always follows the first digit.
    std::string digits;
    for (const char c : text.substr(negative ? 1 : 0, exponentMark - (negative ? 1 : 0))) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    // Digits of the whole part once the value is multiplied by 100.
    const int wholeDigits = exponent + 3;
    if (wholeDigits <= 0) {
        return 0;
    }
    // 2^63 has 19 digits: any whole part with more saturates, one with 19 may.
    constexpr int maxDigits = 19;
    uint64_t magnitude = 0;
    if (wholeDigits > maxDigits) {
        magnitude = std::numeric_limits<uint64_t>::max();
    } else {
        for (int i = 0; i < wholeDigits; ++i) {
            const int digit =
                i < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(i)] - '0' : 0;
            magnitude = magnitude * 10 + static_cast<uint64_t>(digit);
        }
    }
    constexpr auto highest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (negative) {
        return magnitude > highest ? std::numeric_limits<int64_t>::min()
                                   : -static_cast<int64_t>(magnitude);
    }
    return magnitude > highest ? std::numeric_limits<int64_t>::max()
                               : static_cast<int64_t>(magnitude);
}

std::string menuTitleText(double fraction5h, double fraction7d) {
    return std::to_string(wholePercent(fraction5h)) + "%\u00B7" +
           std::to_string(wholePercent(fraction7d)) + "%";
}

} // namespace tidepool
