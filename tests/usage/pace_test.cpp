// The projected instant at which a service window's budget runs out.
#include "system/rfc3339.h"
#include "usage/pace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tidepool {
namespace {

using namespace std::chrono_literals;

Instant at(const char* text) {
    // The result is dereferenced unchecked, so `text` has to be a valid timestamp. The fraction of
    // a second is optional because the table uses both forms, such as 07:00:00Z and 07:00:00.25Z.
    return *parseRfc3339(text, Fraction::optional);
}

TEST(Pace, ProjectionTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Instant resets = at("2026-06-01T12:00:00Z"); // the 5-hour window began at 07:00
    // The projection is a straight line from the window's start: start + (now - start) / fraction.
    // Half used one hour after 07:00 gives 07:00 + 1 h / 0.5 = 09:00; a quarter used after one day
    // gives four days, 5 June.
    const struct {
        const char* name;
        Instant resetsAt;
        std::chrono::seconds length;
        double fraction;
        Instant now;
        // Empty when the budget lasts to the reset. A fifth used in one hour runs out after five,
        // exactly at 12:00, and gives nothing, while half used at 09:29:59 gives 11:59:58, still
        // before it.
        std::optional<Instant> projected;
    } cases[] = {
        {"half used in the first hour", resets, WINDOW_5H_LENGTH, 0.5, at("2026-06-01T08:00:00Z"),
         at("2026-06-01T09:00:00Z")},
        {"a quarter in a day of seven", at("2026-06-08T00:00:00Z"), WINDOW_7D_LENGTH, 0.25,
         at("2026-06-02T00:00:00Z"), at("2026-06-05T00:00:00Z")},
        {"fraction of a second", resets, WINDOW_5H_LENGTH, 0.5, at("2026-06-01T07:00:00.25Z"),
         at("2026-06-01T07:00:00.5Z")},
        {"exactly at the reset", resets, WINDOW_5H_LENGTH, 0.2, at("2026-06-01T08:00:00Z"),
         std::nullopt},
        {"a second before the reset", resets, WINDOW_5H_LENGTH, 0.5, at("2026-06-01T09:29:59Z"),
         at("2026-06-01T11:59:58Z")},
        {"after the reset", resets, WINDOW_5H_LENGTH, 0.2, at("2026-06-01T09:00:00Z"),
         std::nullopt},
        {"slow enough to last", resets, WINDOW_5H_LENGTH, 0.1, at("2026-06-01T08:00:00Z"),
         std::nullopt},
        {"nothing used", resets, WINDOW_5H_LENGTH, 0.0, at("2026-06-01T08:00:00Z"), std::nullopt},
        {"all used", resets, WINDOW_5H_LENGTH, 1.0, at("2026-06-01T08:00:00Z"), std::nullopt},
        {"over the budget", resets, WINDOW_5H_LENGTH, 1.5, at("2026-06-01T08:00:00Z"),
         std::nullopt},
        {"negative", resets, WINDOW_5H_LENGTH, -0.2, at("2026-06-01T08:00:00Z"), std::nullopt},
        {"NaN", resets, WINDOW_5H_LENGTH, nan, at("2026-06-01T08:00:00Z"), std::nullopt},
        {"infinite", resets, WINDOW_5H_LENGTH, inf, at("2026-06-01T08:00:00Z"), std::nullopt},
        {"at the window's start", resets, WINDOW_5H_LENGTH, 0.5, at("2026-06-01T07:00:00Z"),
         std::nullopt},
        {"before the window's start", resets, WINDOW_5H_LENGTH, 0.5, at("2026-06-01T06:00:00Z"),
         std::nullopt},
        {"long after the reset", resets, WINDOW_5H_LENGTH, 0.9, at("2027-06-01T00:00:00Z"),
         std::nullopt},
        {"a vanishing fraction", resets, WINDOW_5H_LENGTH, 1e-300, at("2026-06-01T08:00:00Z"),
         std::nullopt},
        {"reset at the end of time", Instant::max(), WINDOW_7D_LENGTH, 0.5, Instant::max(),
         std::nullopt},
        {"reset at the start of time", Instant::min(), WINDOW_7D_LENGTH, 0.5, Instant::max(),
         std::nullopt},
        {"now at the start of time", resets, WINDOW_7D_LENGTH, 0.5, Instant::min(), std::nullopt},
        {"endless window", resets, std::chrono::seconds::max(), 0.5, resets, std::nullopt},
        {"no window", resets, 0s, 0.5, resets, std::nullopt},
        {"negative window", resets, -1h, 0.5, resets, std::nullopt},
    };
    // The extreme instants and lengths are there because plain subtraction would overflow the
    // clock's integer count, and 1e-300 because the quotient is beyond any instant. All of them
    // must end in an empty result.
    for (const auto& c : cases) {
        EXPECT_EQ(projectedExhaustion(c.resetsAt, c.length, c.fraction, c.now), c.projected)
            << c.name;
    }
}

TEST(Pace, JustBeforeTheResetIsStillShown) {
    // Half the budget a microsecond before half the window: out a few microseconds early.
    const Instant resets = at("2026-06-01T12:00:00Z");
    // The elapsed 2:29:59.999999 doubles to 4:59:59.999998, two microseconds short of the window.
    // The lower bound of three leaves one microsecond for rounding.
    const auto projected =
        projectedExhaustion(resets, WINDOW_5H_LENGTH, 0.5, at("2026-06-01T09:29:59.999999Z"));
    ASSERT_TRUE(projected);
    EXPECT_LT(*projected, resets);
    EXPECT_GE(*projected, resets - 3us);
}

} // namespace
} // namespace tidepool
