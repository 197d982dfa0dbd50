// Writing the rate-limit cache from the limits that the service reported.
#pragma once

#include "system/instant.h"

#include <string>
#include <string_view>

namespace tidepool {

// The cache's text: `captured_at` in RFC 3339 with milliseconds and the local zone's offset,
// and `rateLimitsJson` (a JSON object) as the `rate_limits` member, unchanged.
std::string rateLimitsCacheText(std::string_view rateLimitsJson, Instant capturedAt);

// Replaces the cache at `cachePath` by `text` in one step, creating `claudeDir` (mode 0700)
// when it does not exist. On failure the old cache stays as it was.
bool writeRateLimitsCache(const std::string& claudeDir, const std::string& cachePath,
                          std::string_view text);

} // namespace tidepool
