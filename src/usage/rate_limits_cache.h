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
    double fraction5h = 0.0;
    double fraction7d = 0.0;
    std::optional<Instant> resets5h, resets7d;
};

constexpr double RATE_CACHE_MAX_AGE_SEC = 3600.0;
// The cache this program writes is a few hundred bytes; a larger file is someone else's.
constexpr size_t RATE_CACHE_MAX_BYTES = 64 * 1024;

// A valid cache's figures and the instant they were captured, whatever its age.
struct CachedRateLimits {
    Instant capturedAt;
    RateLimits limits;
};

// The cache's content, followed by SIMDJSON_PADDING readable bytes; absent when it is not a
// usable cache.
std::optional<CachedRateLimits> parseCachedRateLimits(const char* data, size_t length);

// The cache at `path`; absent when it is missing, larger than RATE_CACHE_MAX_BYTES or unusable.
std::optional<CachedRateLimits> readCachedRateLimits(const std::string& path);

// Whether the cache holds the service's figure at `now`: captured less than an hour before it
// and at most an hour after it, both percentages within PLAUSIBLE_PERCENT_MIN to
// PLAUSIBLE_PERCENT_MAX, and no window's known reset at or before `now` (that window has ended).
bool isCurrentFigure(const CachedRateLimits& cache, Instant now);

} // namespace tidepool
