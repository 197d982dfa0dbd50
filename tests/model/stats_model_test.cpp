// StatsModel: construction state, the refresh cycle, cancellation, announcements and the timer,
// and the menu title and updated string with the account they follow.
#include "model/stats_model.h"

#include "event_loop/background_task.h"
#include "model_signal_log.h"
#include "snapshot_fixtures.h"
#include "support/env_setting.h"
#include "support/event_wait.h"
#include "support/gated_loader.h"
#include "support/ledger_state.h"
#include "support/stuck_mount.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "usage/kept_ledger.h"
#include "usage/percent_text.h"
#include "usage/updated_text.h"

#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tidepool::test {
namespace {

using namespace std::chrono_literals;

// A temporary home that is the only one the model reads: no XDG folder or CLAUDE_CONFIG_DIR of
// the caller's leads elsewhere.
struct PrivateHome {
    TempTree tree;
    EnvSetting home{"HOME", tree.root().c_str()};
    EnvSetting cache{"XDG_CACHE_HOME", nullptr};
    EnvSetting config{"XDG_CONFIG_HOME", nullptr};
    EnvSetting claude{"CLAUDE_CONFIG_DIR", nullptr};
};

void expectShows(const StatsModel& model, const UsageData& expected) {
    const UsageData& shown = model.snapshot();
    EXPECT_EQ(shown.fraction5h, expected.fraction5h);
    EXPECT_EQ(shown.fraction7d, expected.fraction7d);
    EXPECT_TRUE(sameWindow(shown.w5h, expected.w5h));
    EXPECT_TRUE(sameWindow(shown.w7d, expected.w7d));
    EXPECT_EQ(shown.isAPISource, expected.isAPISource);
    EXPECT_EQ(shown.updatedAt, expected.updatedAt);
    EXPECT_EQ(shown.resets5h, expected.resets5h);
    EXPECT_EQ(shown.resets7d, expected.resets7d);
    EXPECT_EQ(shown.budgetFromService, expected.budgetFromService);
    EXPECT_EQ(shown.machines, expected.machines);
}

TEST(StatsModelTest, StartsLoadingWithInitialFieldsAndLoadsOffTheMainThread) {
    GatedLoader gate;
    const Instant before = currentInstant();
    StatsModel model(gate.loader());
    const Instant after = currentInstant();

    EXPECT_TRUE(model.isLoading());
    const UsageData& initial = model.snapshot();
    EXPECT_EQ(initial.fraction5h, 0.0);
    EXPECT_EQ(initial.fraction7d, 0.0);
    EXPECT_TRUE(sameWindow(initial.w5h, WindowData{}));
    EXPECT_TRUE(sameWindow(initial.w7d, WindowData{}));
    EXPECT_FALSE(initial.isAPISource);
    EXPECT_GE(initial.updatedAt, before);
    EXPECT_LE(initial.updatedAt, after);
    EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026"));

    // Only the last refresh's load is sure to run: the others may be superseded before they
    // start, and then never load.
    model.refresh();
    model.refresh();
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    for (const std::thread::id thread : gate.callThreads()) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

TEST(StatsModelTest, PublishesTheWholeSnapshotOnceWithLoadingClear) {
    GatedLoader gate;
    StatsModel model(gate.loader());
    ModelSignalLog log(model);
    // What a reader of the announcement finds.
    const auto reader = QObject::connect(&model, &StatsModel::snapshotPublished, &model,
                                         [&] { expectShows(model, cacheSnapshot()); });
    gate.release(0, cacheSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    QObject::disconnect(reader);
    expectShows(model, cacheSnapshot());
    EXPECT_EQ(log.names, (std::vector<std::string>{"published"}));
    EXPECT_EQ(log.loadingAsAnnounced, (std::vector<bool>{true}));

    // The next snapshot replaces this one whole: its absent resets clear the cache's.
    model.refresh();
    gate.release(1, transcriptSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    expectShows(model, transcriptSnapshot());
}

TEST(StatsModelTest, LoadingIsAnnouncedOnceAndAnUnchangedSnapshotIsStillPublished) {
    GatedLoader gate;
    StatsModel model(gate.loader());
    gate.release(0, cacheSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));

    ModelSignalLog log(model);
    model.refresh();
    EXPECT_EQ(log.names, (std::vector<std::string>{"loading"}));
    ASSERT_TRUE(gate.waitForCallsStarted(2));
    model.refresh(); // already loading: nothing more to announce
    EXPECT_EQ(log.names, (std::vector<std::string>{"loading"}));

    gate.release(2, cacheSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(log.names, (std::vector<std::string>{"loading", "published"}));
    EXPECT_EQ(log.loadingAsAnnounced, (std::vector<bool>{true, true}));
    expectShows(model, cacheSnapshot());
}

TEST(StatsModelTest, TheSecondOfTwoRefreshesStaysOnShowWhenTheFirstFinishesLast) {
    GatedLoader gate;
    StatsModel model(gate.loader());
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    model.refresh();
    ASSERT_TRUE(gate.waitForCallsStarted(2));

    gate.release(1, transcriptSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    expectShows(model, transcriptSnapshot());

    ModelSignalLog log(model);
    gate.release(0, cacheSnapshot());
    ASSERT_TRUE(waitUntil([&] { return gate.callsFinished() == 2; }));
    settleBackgroundTasks();
    EXPECT_TRUE(log.names.empty());
    expectShows(model, transcriptSnapshot());
}

TEST(StatsModelTest, ACancelledLoadPublishesNothingAndLeavesLoadingSet) {
    GatedLoader gate;
    StatsModel model(gate.loader());
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    model.refresh();
    ASSERT_TRUE(gate.waitForCallsStarted(2));
    ModelSignalLog log(model);

    gate.release(0, cacheSnapshot());
    ASSERT_TRUE(waitUntil([&] { return gate.callsFinished() == 1; }));
    settleBackgroundTasks(1);
    EXPECT_TRUE(log.names.empty());
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.snapshot().fraction5h, 0.0);

    gate.release(1, transcriptSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    expectShows(model, transcriptSnapshot());
}

// Runs no event loop meanwhile, so main-thread jobs that background tasks queue stay queued.
bool waitWithoutEvents(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(StatsModelTest, AResultArrivingAfterANewerRefreshStartedPublishesNothing) {
    GatedLoader gate;
    StatsModel model(gate.loader());
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    ModelSignalLog log(model);

    // The first load ends and hands its result to the main thread before the refresh below
    // cancels it; its task is over, so only the main thread can still turn the result away.
    gate.release(0, cacheSnapshot());
    ASSERT_TRUE(waitWithoutEvents([&] {
        return backgroundTaskPool().activeThreadCount() == 0 && gate.callsFinished() == 1;
    }));
    model.refresh();
    ASSERT_TRUE(gate.waitForCallsStarted(2));
    drainMainThreadJobs();
    EXPECT_TRUE(log.names.empty()); // still loading since construction
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.snapshot().fraction5h, 0.0);
    EXPECT_EQ(model.menuTitle(), QStringLiteral("\u2026"));

    gate.release(1, transcriptSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    expectShows(model, transcriptSnapshot());
}

TEST(StatsModelTest, ARefreshRaisesTheRunningLoadsCancelToken) {
    GatedLoader gate;
    StatsModel model(gate.loader());
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    model.refresh();
    ASSERT_TRUE(gate.waitForCallsStarted(2));
    gate.release(0, cacheSnapshot());
    ASSERT_TRUE(waitUntil([&] { return gate.callsFinished() == 1; }));
    gate.release(1, transcriptSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(gate.cancelledAtReturn(), (std::vector<bool>{true, false}));
}

TEST(StatsModelTest, ALoadSupersededBeforeItStartsNeverCallsTheLoader) {
    // One thread, so that the second refresh's load waits in the queue behind the first.
    struct OneThread {
        const int saved = backgroundTaskPool().maxThreadCount();
        OneThread() { backgroundTaskPool().setMaxThreadCount(1); }
        ~OneThread() { backgroundTaskPool().setMaxThreadCount(saved); }
    } oneThread;
    GatedLoader gate;
    StatsModel model(gate.loader());
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    model.refresh();
    model.refresh();
    gate.release(0, cacheSnapshot());
    ASSERT_TRUE(gate.waitForCallsStarted(2));
    gate.release(1, transcriptSnapshot());
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    settleBackgroundTasks();
    EXPECT_EQ(gate.callsStarted(), 2);
    expectShows(model, transcriptSnapshot());
}

TEST(StatsModelTest, ALoadFinishingAfterTheModelIsGoneDoesNothing) {
    GatedLoader gate;
    auto model = std::make_unique<StatsModel>(gate.loader());
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    model.reset();

    gate.release(0, cacheSnapshot());
    ASSERT_TRUE(waitUntil([&] { return gate.callsFinished() == 1; }));
    settleBackgroundTasks();
}

TEST(StatsModelTest, TheTimerRefreshesOnItsPeriod) {
    const auto loads = std::make_shared<std::atomic<int>>(0);
    StatsModel model(
        [loads](const UsageSources&, const CancelToken&) {
            ++*loads;
            return UsageData{};
        },
        40ms);
    ASSERT_TRUE(waitUntil([&] { return *loads >= 3; }));
}

// Changes coming fast join one refresh (or two, when the first comes a second after the last
// load began), which neither sets isLoading nor queues a load per change.
TEST(StatsModelTest, ABurstOfChangesGivesOneQuietRefresh) {
    const auto loads = std::make_shared<std::atomic<int>>(0);
    StatsModel model(
        [loads](const UsageSources&, const CancelToken&) {
            UsageData data;
            data.fraction5h = ++*loads;
            return data;
        },
        1h);
    int loadingSet = 0;
    QObject::connect(&model, &StatsModel::loadingStarted, [&] { ++loadingSet; });
    for (int i = 0; i < 20; ++i) {
        model.refreshForChange();
        // Every load started runs to its end, so that none is cancelled before it counts.
        backgroundTaskPool().waitForDone();
    }
    ASSERT_TRUE(waitUntil([&] { return model.snapshot().fraction5h >= 2.0; }));
    EXPECT_LE(*loads, 3);
    EXPECT_EQ(loadingSet, 0);
    EXPECT_FALSE(model.isLoading());
}

// A change after a quiet spell is no burst: its load starts within the call, before the event
// loop could run any timer.
TEST(StatsModelTest, AChangeAfterAQuietSpellRefreshesAtOnce) {
    const auto loads = std::make_shared<std::atomic<int>>(0);
    StatsModel model(
        [loads](const UsageSources&, const CancelToken&) {
            ++*loads;
            return UsageData{};
        },
        1h);
    backgroundTaskPool().waitForDone();
    ASSERT_EQ(*loads, 1);
    // Longer than the gap between two refreshes for changes.
    std::this_thread::sleep_for(1100ms);
    model.refreshForChange();
    backgroundTaskPool().waitForDone();
    EXPECT_EQ(*loads, 2);
    settleBackgroundTasks();
}

// The tray's first load starts from the ledger a one-shot program kept: a kept ledger that says
// 1,000 tokens more of a file that did not change shows in the first snapshot, which therefore
// did not read the file again.
TEST(StatsModelTest, TheTraysFirstLoadStartsFromTheKeptLedger) {
    const PrivateHome privateHome;
    const TempTree& home = privateHome.tree;
    home.write(".claude/projects/p/s.jsonl", assistantLine(secondsBefore(currentInstant(), 3600),
                                                           "claude-opus-4-6", "4000", "0", "0") +
                                                 "\n");
    // The first snapshot of a model with its own loads, as the tray makes it.
    const auto firstTokens = [] {
        StatsModel model;
        EXPECT_TRUE(waitUntil([&] { return !model.isLoading(); }));
        settleBackgroundTasks();
        return model.snapshot().w5h.tokens;
    };
    ASSERT_EQ(firstTokens(), 4000);

    const std::string projects = home.path(".claude/projects");
    const std::string kept = keptLedgerPathIn(home.path(".cache"), 168);
    std::optional<FolderLedgers> ledgers = loadKeptLedgers(kept, {projects}, 168);
    ASSERT_TRUE(ledgers.has_value());
    LedgerState state = ledgerStateOf(ledgers->at(projects));
    ASSERT_EQ(state.files.size(), 1u);
    ASSERT_EQ(state.files[0].counted.records.size(), 1u);
    state.files[0].counted.records[0].tokens += 1000;
    FolderLedgers lying;
    ASSERT_TRUE(lying.try_emplace(projects, 168).first->second.restore(std::move(state)));
    ASSERT_TRUE(storeKeptLedgers(kept, lying, {projects}, 168));

    EXPECT_EQ(firstTokens(), 5000);
}

// With account groups, each account keeps its ledger from load to load and reads what the watch
// names in its own folders. A line written through a hard link from outside the folders is an
// edit no event tells of: it shows only when the account's tree is walked. So a change in one
// account's folder must leave the other account's figure as it was, until a change there is told.
TEST(StatsModelTest, WithAccountGroupsAChangeInOneAccountWalksNoOtherAccount) {
    const PrivateHome privateHome;
    const TempTree& home = privateHome.tree;
    const auto line = [](const char* tokens) {
        return assistantLine(secondsBefore(currentInstant(), 60), "claude-opus-4-6", tokens, "0",
                             "0") +
               "\n";
    };
    const auto append = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    };
    const std::string work = home.write(".claude-work/projects/p/w.jsonl", line("1000"));
    const std::string outside = home.write("outside/s.jsonl", line("20"));
    home.makeFolder(".claude-personal/projects/p");
    const std::string personal = home.path(".claude-personal/projects/p/s.jsonl");
    std::filesystem::create_hard_link(outside, personal);
    const std::string configFile =
        home.write(".config/tidepool/tidepool.conf", "[account work]\nfolder=~/.claude-work\n"
                                                     "[account personal]\n"
                                                     "folder=~/.claude-personal\n");

    StatsModel model(configFile);
    // The accounts come in the order of their names.
    const auto tokensOf = [&](const char* name) {
        const auto& accounts = model.accounts();
        const auto found =
            std::find_if(accounts.begin(), accounts.end(),
                         [&](const AccountUsage& each) { return each.name == name; });
        return found == accounts.end() ? int64_t{-1} : static_cast<int64_t>(found->data.w5h.tokens);
    };
    ASSERT_TRUE(waitUntil([&] { return tokensOf("work") == 1000; })) << tokensOf("work");
    EXPECT_EQ(tokensOf("personal"), 20);
    // One more load after the watch was set up takes every walk that it asked for.
    settleBackgroundTasks();
    model.refresh();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));

    append(outside, line("300"));
    append(work, line("50000"));
    ASSERT_TRUE(waitUntil([&] { return tokensOf("work") == 51000; })) << tokensOf("work");
    EXPECT_EQ(tokensOf("personal"), 20) << "the personal account's tree was walked";
    settleBackgroundTasks();
    model.refresh();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(tokensOf("personal"), 20) << "a refresh walked the personal account's tree";

    // A change told in the personal account's own folder reads that file again.
    append(personal, line("4000"));
    EXPECT_TRUE(waitUntil([&] { return tokensOf("personal") == 4320; })) << tokensOf("personal");
    EXPECT_EQ(tokensOf("work"), 51000);
    settleBackgroundTasks();
}

// An account's machine folder listed before it exists counts as soon as it appears, not at the
// next timer's refresh.
TEST(StatsModelTest, AnAccountsMachineFolderMadeWhileFollowingCountsAtOnce) {
    const PrivateHome privateHome;
    const TempTree& home = privateHome.tree;
    const Instant at = secondsBefore(currentInstant(), 60);
    home.write(".claude-work/projects/p/w.jsonl",
               assistantLine(at, "claude-opus-4-6", "1000", "0", "0") + "\n");
    home.makeFolder(".claude");
    const std::string configFile =
        home.write(".config/tidepool/tidepool.conf", "[account work]\nfolder=~/.claude-work\n"
                                                     "machines=~/desk\n"
                                                     "[account personal]\nfolder=~/.claude\n");
    StatsModel model(configFile);
    const auto work = [&] {
        const auto& accounts = model.accounts();
        return accounts.size() == 2 ? accounts[1] : AccountUsage{};
    };
    ASSERT_TRUE(waitUntil([&] { return work().data.w5h.tokens == 1000; }));
    EXPECT_EQ(work().data.machines, 1);

    // Made elsewhere and moved in whole, as a sync tool does.
    home.write("desk-new/projects/q/d.jsonl",
               assistantLine(at, "claude-opus-4-6", "20000", "0", "0") + "\n");
    std::filesystem::rename(home.path("desk-new"), home.path("desk"));
    EXPECT_TRUE(waitUntil([&] { return work().data.w5h.tokens == 21000; }))
        << static_cast<int64_t>(work().data.w5h.tokens);
    EXPECT_EQ(work().data.machines, 2);
    settleBackgroundTasks();
}

// The main thread never waits on another machine's folder: a change of tidepool.conf that lists
// one on a mount that stopped answering is taken while the folder is resolved and watched off the
// main thread, and the folder joins the figures once the mount answers.
TEST(StatsModelTest, AStuckFolderListedWhileFollowingHoldsUpNoTurnOfTheMainThread) {
    const PrivateHome privateHome;
    const TempTree& home = privateHome.tree;
    const Instant at = secondsBefore(currentInstant(), 60);
    home.write(".claude/projects/p/a.jsonl",
               assistantLine(at, "claude-opus-4-6", "1000", "0", "0") + "\n");
    // What the mount covers, and shows once it answers again.
    home.write("desk/projects/q/d.jsonl",
               assistantLine(at, "claude-opus-4-6", "20000", "0", "0") + "\n");
    const std::string configFile = home.write(".config/tidepool/tidepool.conf", "[alerts]\n");
    StatsModel model(configFile);
    const auto shown = [&] {
        return std::make_pair(static_cast<int64_t>(model.snapshot().w5h.tokens),
                              model.snapshot().leftOut.size());
    };
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && shown().first == 1000; }));
    StuckMount mount(home.path("desk"));
    ASSERT_TRUE(mount.mounted());

    // The longest the main thread went without a turn of its event loop. Waiting on the folder
    // holds it a second for the path's resolution and one for the watch's set-up.
    auto lastTurn = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
    });
    turns.start(10ms);
    home.write(".config/tidepool/tidepool.conf", "[machines]\nfolders=~/desk\n");
    ASSERT_TRUE(waitUntil([&] { return model.sources().roots.size() == 2; }));
    drainMainThreadJobs();
    EXPECT_LT(longest, 1s) << "the main thread waited "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()
                           << " ms";

    mount.release();
    EXPECT_TRUE(waitUntil([&] { return shown() == std::make_pair(int64_t{21000}, size_t{0}); }))
        << shown().first << " tokens, " << shown().second << " folders left out";
    settleBackgroundTasks();
}

// Listed at the start, the folder holds up neither the start nor this machine's figures: the
// first snapshot leaves it out, and it counts once the mount answers.
TEST(StatsModelTest, AStuckFolderListedAtTheStartHoldsUpNeitherTheStartNorTheFigures) {
    const PrivateHome privateHome;
    const TempTree& home = privateHome.tree;
    const Instant at = secondsBefore(currentInstant(), 60);
    home.write(".claude/projects/p/a.jsonl",
               assistantLine(at, "claude-opus-4-6", "1000", "0", "0") + "\n");
    home.write("desk/projects/q/d.jsonl",
               assistantLine(at, "claude-opus-4-6", "20000", "0", "0") + "\n");
    const std::string configFile =
        home.write(".config/tidepool/tidepool.conf", "[machines]\nfolders=~/desk\n");
    StuckMount mount(home.path("desk"));
    ASSERT_TRUE(mount.mounted());

    const auto before = std::chrono::steady_clock::now();
    StatsModel model(configFile);
    const auto took = std::chrono::steady_clock::now() - before;
    // Waiting on the folder holds the start a second for the path's resolution and one for the
    // watch's set-up.
    EXPECT_LT(took, 1s) << "the start waited "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms";
    const auto shown = [&] {
        return std::make_pair(static_cast<int64_t>(model.snapshot().w5h.tokens),
                              model.snapshot().leftOut.size());
    };
    // A second for the resolution and ten for the folder's read, which the load waits out.
    EXPECT_TRUE(waitUntil([&] { return !model.isLoading(); }, 30s));
    EXPECT_EQ(shown(), std::make_pair(int64_t{1000}, size_t{1}));

    mount.release();
    EXPECT_TRUE(waitUntil([&] { return shown() == std::make_pair(int64_t{21000}, size_t{0}); }))
        << shown().first << " tokens, " << shown().second << " folders left out";
    settleBackgroundTasks();
}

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

AccountUsage account(const char* name, UsageData data) {
    return AccountUsage{.name = name, .folder = {}, .data = std::move(data)};
}

// The accounts the loader gives next, set by the test between loads.
struct AccountsFeed {
    std::mutex mutex;
    AccountsSnapshot next;

    StatsModel::AccountsLoader loader() {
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
    feed.set({.accounts = {account("personal", personal), account("work", work)}, .shown = 1});
    StatsModel model(feed.loader(), hours(1));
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
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && calls == 1; }));
    TidepoolConfig config = model.config();
    config.accountsShown.show = "work";
    model.setConfig(config);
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
    AccountsFeed feed;
    StatsModel model(feed.loader(), hours(1));
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    ASSERT_EQ(model.accounts().size(), 1u);
    EXPECT_EQ(model.shownAccount(), 0u);
    EXPECT_EQ(model.menuTitle(), QString::fromUtf8("0%\u00B70%"));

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
