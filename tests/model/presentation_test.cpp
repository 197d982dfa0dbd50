// menuTitle and updatedString of StatsModel.
#include "model/stats_model.h"
#include "support/env_setting.h"
#include "usage/updated_text.h"

#include "snapshot_fixtures.h"
#include "support/event_wait.h"
#include "support/gated_loader.h"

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

} // namespace
} // namespace tidepool::test
