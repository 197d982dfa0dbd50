// When a window's budget runs out at the rate used so far.
#include "usage/pace.h"

namespace tidepool {

std::optional<Instant> projectedExhaustion(Instant resetsAt, std::chrono::seconds windowLength,
                                           double fraction, Instant now) {
    // Written so that NaN fails the test.
    if (!(fraction > 0.0 && fraction < 1.0)) {
        return std::nullopt;
    }
    const Instant start = plusSeconds(resetsAt, -static_cast<double>(windowLength.count()));
    const double elapsed = secondsBetween(now, start);
    if (!(elapsed > 0.0)) {
        return std::nullopt;
    }
    const Instant exhausted = plusSeconds(start, elapsed / fraction);
    if (exhausted < resetsAt) {
        return exhausted;
    }
    return std::nullopt;
}

std::optional<Instant> projectedExhaustion(const std::optional<Instant>& resetsAt,
                                           std::chrono::seconds windowLength, double fraction,
                                           Instant now) {
    if (!resetsAt) {
        return std::nullopt;
    }
    return projectedExhaustion(*resetsAt, windowLength, fraction, now);
}

} // namespace tidepool
