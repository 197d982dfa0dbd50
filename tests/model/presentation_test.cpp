// menuTitle and updatedString of StatsModel, and the time-of-day text behind the latter.
#include "model/stats_model.h"
#include "model/time_of_day.h"
#include "support/env_setting.h"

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

UsageData withFractions(double pct5h, double pct7d) {
    UsageData data;
    data.pct5h = pct5h;
    data.pct7d = pct7d;
    return data;
}

TEST(PresentationTest, MenuTitleTruncatesBothPercentsOnceLoaded) {
    struct Case {
        double pct5h;
        double pct7d;
        const char* title;
    };
    const Case cases[] = {
        {0.0, 0.0, "0%\u00B70%"},         {0.1234, 0.5, "12%\u00B750%"},
        {1.5, 0.0, "150%\u00B70%"},       {0.129, 1.0, "12%\u00B7100%"},
        {0.29, 0.57, "28%\u00B756%"},     {0.999, 2.345, "99%\u00B7234%"},
        {-0.123, -0.005, "-12%\u00B70%"},
    };
    for (const Case& c : cases) {
        GatedLoader gate;
        StatsModel model(gate.loader());
        EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026"));
        gate.release(0, withFractions(c.pct5h, c.pct7d));
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
        EXPECT_EQ(model.menuTitle(), QString::fromUtf8(c.title)) << c.pct5h << " " << c.pct7d;

        model.refresh();
        EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026")) << c.pct5h << " " << c.pct7d;
    }
}

TEST(PresentationTest, UpdatedStringGivesTheLocalTimeAndTheSource) {
    const test::EnvSetting zone("TZ", "UTC0");
    GatedLoader gate;
    StatsModel model(gate.loader());
    EXPECT_EQ(model.updatedString(), timeOfDayText(model.updatedAt()) + "  \u00B7  local");

    gate.release(0, cacheSnapshot()); // 2026-01-02 09:05:03 UTC, from the cache
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.updatedString(), QString::fromUtf8("09:05:03  \u00B7  API"));

    model.refresh();
    gate.release(1, transcriptSnapshot()); // 2026-01-03 23:59:58 UTC, from transcripts
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.updatedString(), QString::fromUtf8("23:59:58  \u00B7  local"));
}

TEST(PresentationTest, TimeOfDayFollowsTheCurrentZoneAndIgnoresTheDate) {
    const Instant morning =
        sys_days{year{2026} / 1 / 2} + hours(9) + minutes(5) + seconds(3) + microseconds(999'999);
    struct Case {
        const char* zone;
        Instant instant;
        const char* text;
    };
    const Case cases[] = {
        {"UTC0", morning, "09:05:03"},
        {"UTC0", morning - days(1), "09:05:03"},
        {"JST-9", morning, "18:05:03"},
        {"EST5", morning, "04:05:03"},
        {"EST5", sys_days{year{2026} / 1 / 2}, "19:00:00"},
    };
    for (const Case& c : cases) {
        const test::EnvSetting zone("TZ", c.zone);
        EXPECT_EQ(timeOfDayText(c.instant), QString::fromUtf8(c.text)) << c.zone;
    }
}

} // namespace
} // namespace tidepool::test
