// The window texts: the time left, the reset and run-out lines, the clock with its weekday.
#include "support/env_setting.h"
#include "usage/window_text.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

using namespace std::chrono;

// Friday 2026-01-02 12:07 UTC.
const Instant now = sys_days{year{2026} / 1 / 2} + hours(12) + minutes(7);

// Time left is rounded down and shown in at most two units, with a zero second unit left out. From
// 24 hours on the minutes are dropped: 3 days, 4 hours and 59 minutes read "in 3 d 4 h". Below a
// minute, negative values included, the text is "in < 1 min".
TEST(WindowText, UntilTexts) {
    const struct {
        seconds remaining;
        const char* text;
    } cases[] = {
        {0s, "in < 1 min"},
        {59s, "in < 1 min"},
        {60s, "in 1 min"},
        {hours(1) - 1s, "in 59 min"},
        {hours(1), "in 1 h"},
        {hours(2) + minutes(13) + 59s, "in 2 h 13 min"},
        {hours(5), "in 5 h"},
        {hours(24) - 1s, "in 23 h 59 min"},
        {hours(24), "in 1 d"},
        {days(3) + hours(4) + minutes(59), "in 3 d 4 h"},
        {days(6) + hours(23) + minutes(59), "in 6 d 23 h"},
        {days(7), "in 7 d"},
        {-5s, "in < 1 min"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(untilText(c.remaining), c.text) << c.remaining.count();
    }
}

// The reset line needs an instant later than now, while the run-out line also shows one that has
// passed. Without an instant both are empty. Twelve hours on from 12:07 is 00:07 the next day,
// hence the "Sat".
TEST(WindowText, ResetAndRunOutTexts) {
    const test::EnvSetting zone("TZ", "UTC0");
    const struct {
        std::optional<Instant> at;
        const char* resets;
        const char* runsOut;
    } cases[] = {
        {now + hours(2) + minutes(13), "resets 14:20 \u00B7 in 2 h 13 min", "runs out 14:20"},
        {now + 30s, "resets 12:07 \u00B7 in < 1 min", "runs out 12:07"},
        {now + hours(12), "resets Sat 00:07 \u00B7 in 12 h", "runs out Sat 00:07"},
        {now + days(3) + hours(4), "resets Mon 16:07 \u00B7 in 3 d 4 h", "runs out Mon 16:07"},
        // A reset that has come already has no line.
        {now, "", "runs out 12:07"},
        {now - minutes(10), "", "runs out 11:57"},
        {std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resetsText(c.at, now), c.resets) << c.resets;
        EXPECT_EQ(runsOutText(c.at, now), c.runsOut) << c.runsOut;
    }
    {
        // Only the clock moves with the zone: 14:20 UTC is 23:20 here, still the same local day,
        // and the time left is unchanged.
        const test::EnvSetting tokyo("TZ", "JST-9");
        EXPECT_EQ(resetsText(now + hours(2) + minutes(13), now),
                  "resets 23:20 \u00B7 in 2 h 13 min");
    }
}

// Local dates are compared, not hours elapsed: two hours after 22:30 is already "Sat" in UTC, but
// in EST5 it is 19:30 on the same Friday. A week later is named "Fri" although the weekday is
// today's, because the date differs.
TEST(WindowText, TheClockNamesTheWeekdayOnlyOffTodaysLocalDate) {
    const Instant evening = sys_days{year{2026} / 1 / 2} + hours(22) + minutes(30); // a Friday
    struct Case {
        const char* zone;
        Instant instant;
        const char* dayAndClock;
    };
    const Case cases[] = {
        {"UTC0", evening + minutes(45) + seconds(59), "23:15"},
        {"UTC0", evening + hours(2), "Sat 00:30"},
        {"UTC0", evening + days(6), "Thu 22:30"},
        {"UTC0", evening + days(7), "Fri 22:30"},
        {"UTC0", evening - hours(23), "Thu 23:30"},
        // At UTC+9 the evening is already Saturday 07:30.
        {"JST-9", evening + hours(2), "09:30"},
        {"JST-9", evening - hours(8), "Fri 23:30"},
        {"EST5", evening + hours(2), "19:30"},
    };
    for (const Case& c : cases) {
        const test::EnvSetting zone("TZ", c.zone);
        EXPECT_EQ(dayAndClockText(c.instant, evening), c.dayAndClock)
            << c.zone << " " << c.dayAndClock;
    }
}

} // namespace
} // namespace tidepool
