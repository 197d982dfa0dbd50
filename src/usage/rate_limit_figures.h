// The figures of a `rate_limits` object, read the one way the cache and the status line both
// read them.
#pragma once

#include "system/instant.h"

#include <optional>
#include <simdjson.h>

namespace tidepool {

// A `used_percentage` outside this range is no percentage: after /clear the service has been
// seen to send a window's `resets_at` there. Above 100 is real (extra usage).
constexpr double PLAUSIBLE_PERCENT_MIN = 0;
constexpr double PLAUSIBLE_PERCENT_MAX = 1000;

struct RateLimitFigures {
    // `five_hour.used_percentage` and `seven_day.used_percentage` as reported; absent unless
    // the member is a JSON number that a double holds. Where a key repeats, the first counts.
    std::optional<double> percent5h;
    std::optional<double> percent7d;
    // `five_hour.resets_at` and `seven_day.resets_at`: Unix seconds as a JSON number (read as a
    // double, truncated to the microsecond; from RESET_MILLISECONDS_FROM on, milliseconds) or an
    // RFC 3339 string, from 1970 to the end of 9999; absent for anything else.
    std::optional<Instant> resets5h;
    std::optional<Instant> resets7d;
};

// As seconds this lies past the year 9999, as milliseconds in September 2001: a `resets_at` this
// large was written in milliseconds.
constexpr double RESET_MILLISECONDS_FROM = 1e12;

// Nothing for a value that is not an object.
RateLimitFigures readRateLimitFigures(simdjson::ondemand::value rateLimits);

// Whether a `used_percentage` lies within PLAUSIBLE_PERCENT_MIN to PLAUSIBLE_PERCENT_MAX.
bool isPlausiblePercent(double percent);

} // namespace tidepool
