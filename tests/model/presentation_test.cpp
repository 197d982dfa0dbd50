// menuTitle and updatedString of StatsModel, and the clock texts.
#include "model/stats_model.h"
#include "model/time_of_day.h"
#include "support/env_setting.h"
#include "usage/updated_text.h"

#include "model/support/event_wait.h"
#include "model/support/gated_loader.h"
#include "snapshot_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tidepool::test {
namespace {

using namespace std::chrono;

UsageData withFractions(double fraction5h, double fraction7d) {
    UsageData data;
    data.fraction5h = fraction5h;
    data.fraction7d = fraction7d;
    return data;
}

TEST(PresentationTest, MenuTitleTruncatesBothPercentsOnceLoaded) {
    struct Case {
        double fraction5h;
        double fraction7d;
        const char* title;
    };
    const Case cases[] = {
        {0.0, 0.0, "0%\u00B70%"},         {0.1234, 0.5, "12%\u00B750%"},
        {1.5, 0.0, "150%\u00B70%"},       {0.129, 1.0, "12%\u00B7100%"},
        {0.29, 0.57, "29%\u00B757%"},     {0.999, 2.345, "99%\u00B7234%"},
        {-0.123, -0.005, "-12%\u00B70%"},
    };
    for (const Case& c : cases) {
        GatedLoader gate;
        StatsModel model(gate.loader());
        EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026"));
        gate.release(0, withFractions(c.fraction5h, c.fraction7d));
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
        EXPECT_EQ(model.menuTitle(), QString::fromUtf8(c.title))
            << c.fraction5h << " " << c.fraction7d;

        model.refresh();
        EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026"))
            << c.fraction5h << " " << c.fraction7d;
    }
}

TEST(PresentationTest, UpdatedStringGivesTheLocalTimeAndTheSource) {
    const test::EnvSetting zone("TZ", "UTC0");
    GatedLoader gate;
    StatsModel model(gate.loader());
    EXPECT_EQ(model.updatedString(),
              QString::fromStdString(updatedText(model.snapshot().updatedAt, false)));

    gate.release(0, cacheSnapshot()); // 2026-01-02 09:05:03 UTC, from the cache
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.updatedString(), QString::fromUtf8("09:05:03  \u00B7  API"));

    model.refresh();
    gate.release(1, transcriptSnapshot()); // 2026-01-03 23:59:58 UTC, from transcripts
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.updatedString(), QString::fromUtf8("23:59:58  \u00B7  local"));
}

TEST(PresentationTest, ClockTextsNameTheWeekdayOnlyOffTodaysLocalDate) {
    const Instant now = sys_days{year{2026} / 1 / 2} + hours(22) + minutes(30); // a Friday
    struct Case {
        const char* zone;
        Instant instant;
        const char* clock;
        const char* dayAndClock;
    };
    const Case cases[] = {
        {"UTC0", now + minutes(45) + seconds(59), "23:15", "23:15"},
        {"UTC0", now + hours(2), "00:30", "Sat 00:30"},
        {"UTC0", now + days(6), "22:30", "Thu 22:30"},
        {"UTC0", now + days(7), "22:30", "Fri 22:30"},
        {"UTC0", now - hours(23), "23:30", "Thu 23:30"},
        // At UTC+9 now is already Saturday 07:30.
        {"JST-9", now + hours(2), "09:30", "09:30"},
        {"JST-9", now - hours(8), "23:30", "Fri 23:30"},
        {"EST5", now + hours(2), "19:30", "19:30"},
    };
    for (const Case& c : cases) {
        const test::EnvSetting zone("TZ", c.zone);
        EXPECT_EQ(clockText(c.instant), QString::fromUtf8(c.clock)) << c.zone << " " << c.clock;
        EXPECT_EQ(dayAndClockText(c.instant, now), QString::fromUtf8(c.dayAndClock))
            << c.zone << " " << c.dayAndClock;
    }
}

} // namespace
} // namespace tidepool::test
