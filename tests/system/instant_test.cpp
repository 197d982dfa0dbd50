// Moving instants by seconds and the seconds between them.
#include "system/instant.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace tidepool {
namespace {

// Moves an instant by small and huge numbers of seconds and measures the distance back, pinning
// down exactness, saturation and sign.
TEST(PlusSeconds, MovesExactlyAndSaturates) {
    const Instant base(std::chrono::microseconds(1748770212345678));
    EXPECT_EQ(plusSeconds(base, -18000.0).time_since_epoch().count(),
              1748770212345678 - 18000000000);
    EXPECT_EQ(plusSeconds(base, 0.000001).time_since_epoch().count(), 1748770212345679);
    EXPECT_EQ(plusSeconds(base, 1e300), Instant::max());
    EXPECT_EQ(plusSeconds(base, -1e300), Instant::min());
    EXPECT_EQ(plusSeconds(base, static_cast<double>(std::numeric_limits<int64_t>::min()) * 3600.0),
              Instant::min());
    EXPECT_DOUBLE_EQ(secondsBetween(plusSeconds(base, 3599.5), base), 3599.5);
    // This gap is 2^64 - 1 microseconds, more than int64_t holds, so the subtraction must not be
    // done in that type.
    EXPECT_DOUBLE_EQ(secondsBetween(Instant::min(), Instant::max()), -18446744073709.551615);
}

} // namespace
} // namespace tidepool
