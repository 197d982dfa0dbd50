// Fuzzes the rate-limit cache parser with arbitrary file contents.
#include "system/instant.h"
#include "usage/rate_limits_cache.h"

#include <cstdint>
#include <simdjson.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    simdjson::padded_string padded(reinterpret_cast<const char*>(bytes), size);
    const tidepool::Instant now(std::chrono::microseconds(1780315200000000));
    (void)tidepool::parseRateLimitsCache(padded.data(), padded.size(), now);
    return 0;
}
