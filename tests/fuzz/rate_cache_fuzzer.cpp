// Fuzzes the rate-limit cache parser with arbitrary file contents, and the pace with what it
// reads.
#include "system/instant.h"
#include "usage/pace.h"
#include "usage/rate_limits_cache.h"

#include <cstdint>
#include <simdjson.h>

// Parses the input as a cache file and, when it gives a current figure, computes the projected
// exhaustion of both windows; no result is checked, so only a crash or a sanitizer report can fail
// it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    simdjson::padded_string padded(reinterpret_cast<const char*>(bytes), size);
    // A fixed now makes an input behave the same on each run.
    const tidepool::Instant now(std::chrono::microseconds(1780315200000000));
    const auto cache = tidepool::parseCachedRateLimits(padded.data(), padded.size());
    if (cache && tidepool::isCurrentFigure(*cache, now)) {
        const tidepool::RateLimits& limits = cache->limits;
        (void)tidepool::projectedExhaustion(limits.resets5h, tidepool::WINDOW_5H_LENGTH,
                                            limits.fraction5h, now);
        (void)tidepool::projectedExhaustion(limits.resets7d, tidepool::WINDOW_7D_LENGTH,
                                            limits.fraction7d, now);
    }
    return 0;
}
