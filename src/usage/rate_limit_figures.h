// The figures of a `rate_limits` object, read the one way the cache and the status line both
// read them.
#pragma once

#include "system/instant.h"

#include <optional>
#include <simdjson.h>

namespace tidepool {

struct RateLimitFigures {
    // `five_hour.used_percentage` and `seven_day.used_percentage` divided by 100; absent unless
    // the member is a JSON number that a double holds. Where a key repeats, the first counts.
    std::optional<double> p5h;
    std::optional<double> p7d;
    // `five_hour.resets_at` and `seven_day.resets_at`: Unix seconds as a JSON number (read as a
    // double, truncated to the microsecond) or an RFC 3339 string, from 1970 to the end of 9999;
    // absent for anything else.
    std::optional<Instant> resets5h;
    std::optional<Instant> resets7d;
};

// Nothing for a value that is not an object.
RateLimitFigures readRateLimitFigures(simdjson::ondemand::value rateLimits);

} // namespace tidepool
