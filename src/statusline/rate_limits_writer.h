// Writing the rate-limit cache from the limits that the service reported.
#pragma once

#include "system/instant.h"
#include "usage/rate_limit_figures.h"

#include <string>
#include <string_view>

namespace tidepool {

// The cache's text: `captured_at` in RFC 3339 with milliseconds and the local zone's offset,
// and a `rate_limits` object holding only the members of `figures` that are present, each once:
// `used_percentage` a finite number, `resets_at` in Unix seconds.
std::string rateLimitsCacheText(const RateLimitFigures& figures, Instant capturedAt);

// Replaces the cache at `cachePath` by `text` in one step, creating `claudeDir` (mode 0700)
// when it does not exist. On failure the old cache stays as it was.
bool writeRateLimitsCache(const std::string& claudeDir, const std::string& cachePath,
                          std::string_view text);

} // namespace tidepool
