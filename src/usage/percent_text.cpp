#include "usage/percent_text.h"

#include <cmath>
#include <limits>

namespace tidepool {

int64_t wholePercent(double fraction) {
    const double product = fraction * 100.0;
    if (std::isnan(product)) {
        return 0;
    }
    // 2^63 as a double: the first value the conversion could not hold.
    constexpr double limit = 9223372036854775808.0;
    if (product >= limit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (product < -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(product);
}

std::string menuTitleText(double pct5h, double pct7d) {
    return std::to_string(wholePercent(pct5h)) + "%\u00B7" + std::to_string(wholePercent(pct7d)) +
           "%";
}

} // namespace tidepool
