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

// The title's own form is menuTitleText's (percent_text_test); the model adds the ellipsis while
// loading and gives the published fractions, the 5-hour one first.
TEST(PresentationTest, MenuTitleIsTheEllipsisWhileLoadingElseTheSnapshotsTitle) {
    GatedLoader gate;
    StatsModel model(gate.loader());
    EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026"));
    gate.release(0, withFractions(0.1234, 0.57));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.menuTitle(), QString::fromUtf8("12%\u00B757%"));

    model.refresh();
    EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026"));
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
