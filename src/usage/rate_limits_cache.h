// The rate-limit cache: the service's own usage percentages, honoured while less than an hour old.
#pragma once

#include "system/instant.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tidepool {

// Fractions of the two budgets (the reported percentages divided by 100), and the instants at
// which the two windows reset, where the cache holds a usable `resets_at`.
struct RateLimits {
    double p5h = 0.0;
    double p7d = 0.0;
    std::optional<Instant> resets5h, resets7d;
};

constexpr double RATE_CACHE_MAX_AGE_SEC = 3600.0;
// The cache this program writes is a few hundred bytes; a larger file is someone else's.
constexpr size_t RATE_CACHE_MAX_BYTES = 64 * 1024;

// rateCache() read now; absent when missing, larger than RATE_CACHE_MAX_BYTES, unusable or not
// the service's current figure: captured an hour or more before `now` or more than an hour
// after it, or with a window whose known reset is not after `now` (that window has ended).
std::optional<RateLimits> loadRateLimitsCache();

std::optional<RateLimits> loadRateLimitsCacheFrom(const std::string& path, Instant now);

// The cache's content, followed by SIMDJSON_PADDING readable bytes.
std::optional<RateLimits> parseRateLimitsCache(const char* data, size_t length, Instant now);

} // namespace tidepool
