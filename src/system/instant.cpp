// Instants from the system clock, and their arithmetic in seconds.
#include "system/instant.h"

#include <cmath>
#include <limits>

namespace tidepool {

Instant currentInstant() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

Instant plusSeconds(Instant instant, double seconds) {
    using Rep = Instant::rep;
    const double micros = std::trunc(seconds * 1e6);
    const double base = static_cast<double>(instant.time_since_epoch().count());
    const double sum = base + micros;
    // 2^63 as a double; anything at or beyond it cannot be held.
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(sum)) {
        return instant;
    }
    if (sum >= limit) {
        return Instant::max();
    }
    if (sum < -limit) {
        return Instant::min();
    }
    // Exact integer arithmetic where the offset itself is representable, so that small
    // offsets do not lose the low bits of the base to double rounding.
    if (std::fabs(micros) < limit) {
        const Rep offset = static_cast<Rep>(micros);
        Rep result = 0;
        if (!__builtin_add_overflow(instant.time_since_epoch().count(), offset, &result)) {
            return Instant(std::chrono::microseconds(result));
        }
    }
    return Instant(std::chrono::microseconds(static_cast<Rep>(sum)));
}

double secondsBetween(Instant later, Instant earlier) {
    const auto a = static_cast<long double>(later.time_since_epoch().count());
    const auto b = static_cast<long double>(earlier.time_since_epoch().count());
    return static_cast<double>((a - b) / 1e6L);
}

} // namespace tidepool
