// The two usage figures of a `rate_limits` object, read the one way the cache and the status
// line both read them.
#pragma once

#include <optional>
#include <simdjson.h>

namespace tidepool {

struct RateLimitFigures {
    // `five_hour.used_percentage` and `seven_day.used_percentage` divided by 100; absent unless
    // the member is a JSON number that a double holds. Where a key repeats, the first counts.
    std::optional<double> p5h;
    std::optional<double> p7d;
};

// Nothing for a value that is not an object.
RateLimitFigures readRateLimitFigures(simdjson::ondemand::value rateLimits);

} // namespace tidepool
