// menuTitle and updatedString of StatsModel, and the account they follow.
#include "model/stats_model.h"
#include "support/env_setting.h"
#include "usage/percent_text.h"
#include "usage/updated_text.h"

#include "model_signal_log.h"
#include "snapshot_fixtures.h"
#include "support/event_wait.h"
#include "support/gated_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tidepool::test {
namespace {

using namespace std::chrono;

// Drives StatsModel with loaders under the test's control and checks the title, the update line
// and the shown account it publishes. Loads finish in the background, so the tests wait on
// isLoading or on a call count before they read the outcome. GatedLoader holds a load until the
// test releases it by number, while AccountsFeed returns whatever the test set last. Figures are
// compared with fixed text or with the text functions applied to the same data.
UsageData withFractions(double fraction5h, double fraction7d) {
    UsageData data;
    data.fraction5h = fraction5h;
    data.fraction7d = fraction7d;
    return data;
}

// The title's own form is menuTitleText's (percent_text_test); the model adds the ellipsis while
// loading and gives the published fractions, the 5-hour one first.
TEST(PresentationTest, MenuTitleIsTheEllipsisWhileLoadingElseTheSnapshotsTitle) {
    // Declared before the model, so destroyed after it: the second load below is never released.
    GatedLoader gate;
    StatsModel model(gate.loader());
    EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026"));
    // 0.57 * 100 falls just below 57 in binary floating point, so the 57% expected below needs
    // rounding; cutting off the fraction would show 56.
    gate.release(0, withFractions(0.1234, 0.57));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.menuTitle(), QString::fromUtf8("12%\u00B757%"));

    model.refresh();
    EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026"));
}

TEST(PresentationTest, UpdatedStringGivesTheLocalTimeAndTheSource) {
    // Fixes the zone, so the UTC times of the fixtures are the ones expected below.
    const test::EnvSetting zone("TZ", "UTC0");
    GatedLoader gate;
    StatsModel model(gate.loader());
    // Before the first load the line already follows the snapshot's updatedAt, so the expected
    // text is built from that.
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

AccountUsage account(const char* name, UsageData data) {
    return AccountUsage{.name = name, .folder = {}, .data = std::move(data)};
}

// The accounts the loader gives next, set by the test between loads.
struct AccountsFeed {
    // The loader runs off the test's thread while set() is called from it, so next is only touched
    // under this lock.
    std::mutex mutex;
    AccountsSnapshot next;

    StatsModel::AccountsLoader loader() {
        // Captures this, so the feed has to outlive the model that holds the loader.
        return [this](const CancelToken&) {
            const std::lock_guard hold(mutex);
            return next;
        };
    }
    void set(AccountsSnapshot accounts) {
        const std::lock_guard hold(mutex);
        next = std::move(accounts);
    }
};

TEST(PresentationTest, TitleAndFiguresFollowTheShownAccount) {
    const test::EnvSetting zone("TZ", "UTC0");
    const UsageData work = cacheSnapshot();          // from the cache
    const UsageData personal = transcriptSnapshot(); // from transcripts
    AccountsFeed feed;
    // The shown account is second in the list, so a model that just took the first would fail.
    feed.set({.accounts = {account("personal", personal), account("work", work)}, .shown = 1});
    StatsModel model(feed.loader(), hours(1));
    // Connected after the model is built, yet in time for the first publication, which the count
    // of 2 at the end includes.
    ModelSignalLog log(model);
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    ASSERT_EQ(model.accounts().size(), 2u);
    EXPECT_EQ(model.shownAccount(), 1u);
    EXPECT_EQ(model.menuTitle(),
              QString::fromStdString("work " + menuTitleText(work.fraction5h, work.fraction7d)));
    EXPECT_EQ(model.snapshot().updatedAt, work.updatedAt);
    EXPECT_EQ(model.updatedString(), QString::fromUtf8("09:05:03  \u00B7  API"));

    // The other account shown switches the title and the figures in one publication.
    feed.set({.accounts = {account("personal", personal), account("work", work)}, .shown = 0});
    model.refresh();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.shownAccount(), 0u);
    EXPECT_EQ(model.menuTitle(),
              QString::fromStdString("personal " +
                                     menuTitleText(personal.fraction5h, personal.fraction7d)));
    EXPECT_EQ(model.updatedString(), QString::fromUtf8("23:59:58  \u00B7  local"));
    EXPECT_EQ(model.accounts()[1].data.updatedAt, work.updatedAt);
    EXPECT_EQ(std::count(log.names.begin(), log.names.end(), "published"), 2);
}

TEST(PresentationTest, AccountsChangedInTheConfigurationLoadAgain) {
    std::atomic<int> calls{0};
    StatsModel model(StatsModel::AccountsLoader([&](const CancelToken&) {
                         ++calls;
                         return AccountsSnapshot{};
                     }),
                     hours(1));
    // The first load has to be over, so that it cannot be taken for the one setConfig asks for.
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && calls == 1; }));
    TidepoolConfig config = model.config();
    config.accountsShown.show = "work";
    model.setConfig(config);
    // The count rises as a load begins, so the next change may arrive while this one still runs
    // and must lead to a third.
    EXPECT_TRUE(waitUntil([&] { return calls == 2; }));
    config.accounts.push_back({.name = "work", .folder = "/nowhere", .machines = {}});
    model.setConfig(config);
    EXPECT_TRUE(waitUntil([&] { return calls == 3; }));
}

TEST(PresentationTest, OneAccountsTitleHasNoName) {
    AccountsFeed feed;
    feed.set({.accounts = {account("work", withFractions(0.1234, 0.57))}, .shown = 0});
    StatsModel model(feed.loader(), hours(1));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.menuTitle(), QString::fromUtf8("12%\u00B757%"));
}

// A loader that gives no account, or a shown index past the end, still leaves one shown.
TEST(PresentationTest, NoAccountOrAShownIndexPastTheEndShowsTheFirst) {
    // Left at its default, the feed gives an empty list; the model then holds one account with
    // zero fractions and no name in the title.
    AccountsFeed feed;
    StatsModel model(feed.loader(), hours(1));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    ASSERT_EQ(model.accounts().size(), 1u);
    EXPECT_EQ(model.shownAccount(), 0u);
    EXPECT_EQ(model.menuTitle(), QString::fromUtf8("0%\u00B70%"));

    // With two accounts the valid indexes are 0 and 1. Shown 2 falls back to 0, giving 0.1;
    // clamping to the last would give 0.3.
    feed.set({.accounts = {account("personal", withFractions(0.1, 0.2)),
                           account("work", withFractions(0.3, 0.4))},
              .shown = 2});
    model.refresh();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.shownAccount(), 0u);
    EXPECT_EQ(model.snapshot().fraction5h, 0.1);
}

} // namespace
} // namespace tidepool::test
