// Wall-clock instants at microsecond resolution, and seconds between them.
#pragma once

#include <chrono>

namespace tidepool {

using Instant = std::chrono::sys_time<std::chrono::microseconds>;

Instant currentInstant();

// `instant` moved by `seconds`, saturating at the ends of the representable range.
Instant plusSeconds(Instant instant, double seconds);

// later − earlier, in seconds.
double secondsBetween(Instant later, Instant earlier);

} // namespace tidepool
