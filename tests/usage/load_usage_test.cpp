// The snapshot: where the fractions come from, and what a snapshot holds when nothing is there.
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "usage/load_usage.h"
#include "usage/window_budgets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tidepool {
namespace {

using test::assistantLine;
using test::secondsBefore;
using test::stamp;
using test::TempTree;

// Unix seconds `seconds` from now (before it when negative).
int64_t unixSecondsIn(int64_t seconds) {
    // The cast drops the fraction of a second, so the result lies up to a second earlier than
    // asked: unixSecondsIn(-1) is between one and two seconds in the past, safely behind now.
    return std::chrono::duration_cast<std::chrono::seconds>(currentInstant().time_since_epoch())
               .count() +
           seconds;
}

// One machine's transcripts and rate-limit cache below a temporary folder. Neither is written
// until a test asks for it, and each load() reads from disk through loadUsageFrom, so a test can
// change the files between two loads and compare the snapshots.
struct Fixture {
    TempTree tree;
    UsageData load() const {
        return loadUsageFrom(tree.path("projects"), tree.path("rate-limits-cache.json"));
    }
    // One line of `tokens` input tokens `hoursAgo` hours back.
    void addTokens(const std::string& file, double hoursAgo, int64_t tokens) const {
        const Instant at = secondsBefore(currentInstant(), hoursAgo * 3600);
        tree.write("projects/" + file,
                   assistantLine(at, "claude-opus-4-6", std::to_string(tokens), "0", "0") + "\n");
    }
    void writeCache(double ageSeconds, const std::string& rateLimits) const {
        // An empty `rateLimits` leaves the member out altogether, so the cache is still valid JSON
        // with a capture time but no figures. Anything else must be a complete JSON value, since
        // it is pasted in as it stands.
        tree.write("rate-limits-cache.json",
                   R"({"captured_at":")" + stamp(secondsBefore(currentInstant(), ageSeconds)) +
                       "\"" + (rateLimits.empty() ? "" : ",\"rate_limits\":" + rateLimits) + "}");
    }
};

TEST(LoadUsage, NothingToRead) {
    Fixture fixture;
    // The load stamps its own time, which cannot be known exactly, so the test takes the clock on
    // both sides and expects `updatedAt` between the two readings, ends included.
    const Instant before = currentInstant();
    const UsageData data = fixture.load();
    const Instant after = currentInstant();
    EXPECT_EQ(data.fraction5h, 0.0);
    EXPECT_EQ(data.fraction7d, 0.0);
    EXPECT_FALSE(data.isAPISource);
    EXPECT_EQ(data.w5h.tokens, 0);
    EXPECT_EQ(data.w7d.messages, 0);
    EXPECT_TRUE(data.w7d.byModel.empty());
    EXPECT_GE(data.updatedAt, before);
    EXPECT_LE(data.updatedAt, after);
}

TEST(LoadUsage, EstimatesFromTheBudgetsWithoutClamping) {
    Fixture fixture;
    fixture.addTokens("recent.jsonl", 1, 22000000);
    fixture.addTokens("older.jsonl", 30, 33000000);
    UsageData data = fixture.load();
    // The line of an hour ago falls in both windows, the one of 30 hours ago only in the longer:
    // 22,000,000 for five hours, 22,000,000 + 33,000,000 = 55,000,000 for seven days.
    EXPECT_EQ(data.w5h.tokens, 22000000);
    EXPECT_EQ(data.w7d.tokens, 55000000);
    // With no cache to learn from, the fixed budgets divide: 22 M of 44 M is 0.5 and 55 M of 220 M
    // is 0.25. Both quotients are exact in binary, so plain equality holds.
    EXPECT_EQ(data.fraction5h, 0.5);
    EXPECT_EQ(data.fraction7d, 0.25);
    EXPECT_FALSE(data.isAPISource);

    // Writing the same file name replaces the earlier line. 88 M of 44 M gives 2.0, which shows
    // both that usage above the budget is not cut to 1 and that the old 22 M is gone; with it the
    // result would be 2.5.
    fixture.addTokens("recent.jsonl", 1, 88000000);
    data = fixture.load();
    EXPECT_EQ(data.fraction5h, 2.0);
}

TEST(LoadUsage, AFreshCacheGivesBothFractionsAndKeepsTheWindows) {
    Fixture fixture;
    fixture.addTokens("recent.jsonl", 1, 22000000);
    fixture.writeCache(
        60, R"({"five_hour":{"used_percentage":42},"seven_day":{"used_percentage":7.5}})");
    // The percentages are divided by 100 and take the place of the estimate, which would have been
    // 0.5 and 0.1 here. The token counts still come from the transcripts, so the two sources live
    // side by side in one snapshot.
    UsageData data = fixture.load();
    EXPECT_TRUE(data.isAPISource);
    EXPECT_DOUBLE_EQ(data.fraction5h, 0.42);
    EXPECT_DOUBLE_EQ(data.fraction7d, 0.075);
    EXPECT_EQ(data.w5h.tokens, 22000000);
    EXPECT_EQ(data.w7d.tokens, 22000000);

    // A fresh cache without figures still counts as the source: both fractions are zero, not the
    // 0.5 that the 22 M tokens on disk would give as an estimate.
    fixture.writeCache(60, "");
    data = fixture.load();
    EXPECT_TRUE(data.isAPISource);
    EXPECT_EQ(data.fraction5h, 0.0);
    EXPECT_EQ(data.fraction7d, 0.0);
}

TEST(LoadUsage, ResetInstantsComeOnlyWithTheCache) {
    Fixture fixture;
    fixture.addTokens("recent.jsonl", 1, 22000000);
    EXPECT_FALSE(fixture.load().resets5h.has_value());
    EXPECT_FALSE(fixture.load().resets7d.has_value());

    const std::string reset = std::to_string(unixSecondsIn(2 * 3600));
    // The second reset is a string where a number belongs. It must leave `resets7d` empty without
    // costing the five-hour reset beside it.
    fixture.writeCache(60, R"({"five_hour":{"used_percentage":42,"resets_at":)" + reset +
                               R"(},"seven_day":{"used_percentage":7.5,"resets_at":"x"}})");
    const UsageData data = fixture.load();
    ASSERT_TRUE(data.resets5h.has_value());
    EXPECT_EQ(data.resets5h->time_since_epoch(), std::chrono::seconds(std::stoll(reset)));
    EXPECT_FALSE(data.resets7d.has_value());

    // The same reset, still about two hours ahead, in a cache an hour old: the age alone is enough
    // to drop it.
    fixture.writeCache(3600, R"({"five_hour":{"used_percentage":42,"resets_at":)" + reset + "}}");
    EXPECT_FALSE(fixture.load().resets5h.has_value());
}

TEST(LoadUsage, AStaleCacheOrAnEndedWindowFallsBackToTheEstimate) {
    // Either window's end spoils the whole cache: in the second case the seven-day figure of 40 is
    // still running, yet both fractions must come from the estimate, because the figures are used
    // together or not at all.
    const struct {
        const char* name;
        double ageSeconds;
        // An owning string, because most of these texts are put together at run time around a
        // reset instant; a pointer would outlive the temporary it points into.
        std::string rateLimits;
    } cases[] = {
        {"stale", 3600, R"({"five_hour":{"used_percentage":42}})"},
        {"five-hour window ended", 60,
         R"({"five_hour":{"used_percentage":97,"resets_at":)" + std::to_string(unixSecondsIn(-1)) +
             R"(},"seven_day":{"used_percentage":40,"resets_at":)" +
             std::to_string(unixSecondsIn(86400)) + "}}"},
        {"seven-day window ended", 60,
         R"({"five_hour":{"used_percentage":97,"resets_at":)" +
             std::to_string(unixSecondsIn(3600)) +
             R"(},"seven_day":{"used_percentage":40,"resets_at":)" +
             std::to_string(unixSecondsIn(-60)) + "}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.addTokens("recent.jsonl", 1, 22000000);
        fixture.addTokens("older.jsonl", 30, 33000000);
        fixture.writeCache(c.ageSeconds, c.rateLimits);
        const UsageData data = fixture.load();
        EXPECT_FALSE(data.isAPISource);
        // The estimate, by whichever budgets the cache lets it learn.
        EXPECT_EQ(data.fraction5h, 22000000 / data.budget5h);
        // The divisor is taken from the snapshot, not from the fixed constants, since a cache that
        // may not supply the fractions can still supply budgets. The numerator is 22 M + 33 M.
        EXPECT_EQ(data.fraction7d, 55000000 / data.budget7d);
        EXPECT_FALSE(data.resets5h.has_value());
        EXPECT_FALSE(data.resets7d.has_value());
    }
}

TEST(LoadUsage, ACancelRaisedBeforehandLeavesEveryTranscriptUnread) {
    Fixture fixture;
    fixture.addTokens("a/one.jsonl", 1, 1000);
    fixture.addTokens("b/two.jsonl", 30, 2000);
    std::atomic<bool> cancelled = false;
    // The token refers to the flag and does not copy its value, so raising the flag later is seen
    // through the same token. The flag has to outlive each load that is given it.
    const CancelToken token(&cancelled);
    // A control run with the flag still down: both transcripts count, so the zeros further on can
    // come only from the cancel and not from files that were unreadable to begin with.
    const UsageData counted = loadUsageFrom(fixture.tree.path("projects"),
                                            fixture.tree.path("rate-limits-cache.json"), token);
    EXPECT_EQ(counted.w5h.messages, 1);
    EXPECT_EQ(counted.w7d.messages, 2);

    cancelled = true;
    const UsageData partial = loadUsageFrom(fixture.tree.path("projects"),
                                            fixture.tree.path("rate-limits-cache.json"), token);
    EXPECT_EQ(partial.w5h.messages, 0);
    EXPECT_EQ(partial.w7d.messages, 0);
}

TEST(Records, Defaults) {
    const Instant before = currentInstant();
    // A default-made record already carries the time of its making, which is why it too is checked
    // between two clock readings.
    const UsageData data;
    EXPECT_EQ(data.fraction5h, 0.0);
    EXPECT_FALSE(data.isAPISource);
    EXPECT_TRUE(data.w5h.byModel.empty());
    EXPECT_GE(data.updatedAt, before);
    EXPECT_LE(data.updatedAt, currentInstant());
}

// Several machines' folders below one temporary folder: "own", "desk" and "lap".
struct Machines {
    TempTree tree;
    void addTokens(const std::string& machine, double hoursAgo, int64_t tokens,
                   const char* model = "claude-opus-4-6") const {
        const Instant at = secondsBefore(currentInstant(), hoursAgo * 3600);
        // The file is named after its token count, so the lines of one machine need distinct
        // counts; a second call with the same count would replace the first line instead of adding
        // to it.
        const std::string file = machine + "/projects/p/" + std::to_string(tokens) + ".jsonl";
        tree.write(file, assistantLine(at, model, std::to_string(tokens), "0", "0") + "\n");
    }
    // A negative age stamps the capture ahead of now, as a machine with a fast clock would.
    // `limits` may not be empty here, since the member's name is written regardless.
    void writeCache(const std::string& machine, double ageSeconds, const std::string& limits) {
        tree.write(machine + "/rate-limits-cache.json",
                   R"({"captured_at":")" + stamp(secondsBefore(currentInstant(), ageSeconds)) +
                       R"(","rate_limits":)" + limits + "}");
    }
    // All three machines are listed in a fixed order, whether or not a test has written anything
    // for them, so a test may leave out any folder or cache and also meets the missing-folder
    // case.
    UsageSources sources(bool calibrate = true) const {
        UsageSources sources{{}, calibrate};
        for (const char* machine : {"own", "desk", "lap"}) {
            sources.roots.push_back({tree.path(std::string(machine) + "/projects"),
                                     tree.path(std::string(machine) + "/rate-limits-cache.json"),
                                     machine, tree.path(machine)});
        }
        return sources;
    }
};

// No reset instants are given, so a cache made from these figures cannot be set aside for an ended
// window; its capture time alone decides.
std::string figures(int fiveHour, int sevenDay) {
    return R"({"five_hour":{"used_percentage":)" + std::to_string(fiveHour) +
           R"(},"seven_day":{"used_percentage":)" + std::to_string(sevenDay) + "}}";
}

TEST(LoadUsage, SeveralMachinesCountAsOneTreeAndTheNewestFreshCacheWins) {
    Machines machines;
    // Every count uses its own decimal places, so a total tells which lines went into it: 21000 is
    // "own" and "desk", and 321000 has "lap" as well, whose line is too old for five hours.
    machines.addTokens("own", 1, 1000);
    machines.addTokens("desk", 2, 20000, "claude-sonnet-4-6");
    machines.addTokens("lap", 30, 300000);
    machines.writeCache("own", 30 * 60, figures(20, 40));
    machines.writeCache("desk", 5 * 60, figures(30, 50));
    // Newest of all, but two hours ahead: no current figure.
    machines.writeCache("lap", -2 * 3600, figures(90, 90));
    // One object serves all the loads below, so what it remembers of a file from an earlier load
    // is tested along with the counting.
    IncrementalUsage usage(machines.sources());
    UsageData data = usage.load();
    EXPECT_EQ(data.machines, 3);
    EXPECT_EQ(data.w5h.tokens, 21000);
    EXPECT_EQ(data.w5h.messages, 2);
    EXPECT_EQ(data.w7d.tokens, 321000);
    ASSERT_EQ(data.w7d.byModel.size(), 2u);
    // The opus lines of two machines merge into one entry, 1000 + 300000 = 301000, which comes
    // ahead of the 20000 of sonnet.
    EXPECT_EQ(data.w7d.byModel[0].name, "opus-4-6");
    EXPECT_EQ(data.w7d.byModel[0].tokens, 301000);
    EXPECT_TRUE(data.isAPISource);
    EXPECT_DOUBLE_EQ(data.fraction5h, 0.30);
    EXPECT_DOUBLE_EQ(data.fraction7d, 0.50);

    // A folder gone, then back: it counts nothing meanwhile, and all again afterwards.
    const std::string lap = machines.tree.path("lap");
    const std::string away = machines.tree.path("lap-away");
    ASSERT_EQ(std::rename(lap.c_str(), away.c_str()), 0);
    EXPECT_EQ(usage.load().w7d.tokens, 21000);
    ASSERT_EQ(std::rename(away.c_str(), lap.c_str()), 0);
    // A new line is added on return, so the total must hold both the remembered and the new: 21000
    // + 300000 + 4000000 = 4321000. The 300000 stays out of the five-hour sum, being 30 hours old.
    machines.addTokens("lap", 0.5, 4000000);
    data = usage.load();
    EXPECT_EQ(data.w5h.tokens, 4021000);
    EXPECT_EQ(data.w7d.tokens, 4321000);
}

// Once it follows a watch, a load looks at what the watch named, and walks only when told to:
// first, when a change asks for it, and for the folders it was not told of.
TEST(IncrementalUsage, FollowingAWatchLoadsWalkOnlyWhenTold) {
    Fixture fixture;
    const std::string projects = fixture.tree.path("projects");
    fixture.addTokens("p/a.jsonl", 1, 1000);
    IncrementalUsage usage(projects, fixture.tree.path("rate-limits-cache.json"));
    usage.watching({projects});
    EXPECT_EQ(usage.load().w5h.tokens, 1000) << "the first load walks";

    fixture.addTokens("p/b.jsonl", 1, 20000);
    EXPECT_EQ(usage.load().w5h.tokens, 1000) << "no change told, no walk";
    // The three members of TreeChanges are, in order, whether a walk is asked for, the files named
    // and the folders named. The steps below use one at a time, to show that each suffices.
    usage.noteChanges(projects, TreeChanges{false, {fixture.tree.path("projects/p/b.jsonl")}, {}});
    EXPECT_EQ(usage.load().w5h.tokens, 21000) << "the file named";

    fixture.addTokens("q/c.jsonl", 1, 300000);
    // This asks for a walk, but of a folder that is not among the sources, so the new file below
    // "q" must stay uncounted until its own root reports it.
    usage.noteChanges(fixture.tree.path("elsewhere"), TreeChanges{true, {}, {}});
    EXPECT_EQ(usage.load().w5h.tokens, 21000) << "another folder's changes";
    usage.noteChanges(projects, TreeChanges{false, {}, {fixture.tree.path("projects/q")}});
    EXPECT_EQ(usage.load().w5h.tokens, 321000) << "the folder named";

    fixture.addTokens("r/d.jsonl", 1, 4000000);
    usage.noteChanges(projects, TreeChanges{true, {}, {}});
    EXPECT_EQ(usage.load().w5h.tokens, 4321000) << "a walk asked for";

    fixture.addTokens("s/e.jsonl", 1, 50000000);
    // Taking the root off the watch is enough: without any noted change the next load finds the
    // 50000000 on its own, since nobody would report it.
    usage.watching({});
    EXPECT_EQ(usage.load().w5h.tokens, 54321000) << "a folder no longer watched is walked";
}

// Another machine's clock may run ahead of this one's by any amount: its capture still counts as
// current, but cannot outrank a capture stamped by a clock behind now.
TEST(PlanUsage, ACaptureStampedAheadRanksBelowEveryCaptureStampedBehindNow) {
    // Whole seconds, so that a capture stamped now reads back as exactly now.
    const Instant now = std::chrono::floor<std::chrono::seconds>(currentInstant());
    // NaN stands for an absent cache because each ordinary number, negative ones included, is a
    // usable age. It has to be tested with isnan, as it compares unequal even to itself.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double ageOwn, ageDesk, ageLap; // seconds before now; negative: ahead of it; NaN: no cache
        double expected5h; // the current figure's fraction: own 0.11, desk 0.90, lap 0.30
    } cases[] = {
        {"the newest wins", 600, 60, 300, 0.90},
        {"a minute old beats 50 minutes ahead", 60, -3000, none, 0.11},
        {"half an hour old beats a minute ahead", 1800, -60, 900, 0.30},
        {"this machine's capture at now beats one ahead", 0, -3000, 900, 0.11},
        {"a tie behind now goes to this machine", 60, 60, none, 0.11},
        {"ahead, and no other current one", 4000, -600, none, 0.90},
        {"this machine's ahead loses to another's behind now", -60, 600, none, 0.90},
        {"two ahead: this machine's wins", -60, -30, none, 0.11},
        {"two ahead of other machines: the earlier wins", none, -1800, -600, 0.30},
        {"more than an hour ahead is not current", none, -4000, 3000, 0.30},
    };
    // Among captures ahead of now, nearness decides only between other machines: "lap" at 600
    // seconds ahead beats "desk" at 1800, but "own" at 60 ahead beats "desk" at 30.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machines machines;
        // Machines::writeCache is not used because it reads the clock again on each call. Ties and
        // an age of zero need every stamp measured from the one `now` that is also handed to
        // planUsage.
        const auto write = [&](const char* machine, double age, int percent) {
            if (std::isnan(age)) {
                return;
            }
            machines.tree.write(std::string(machine) + "/rate-limits-cache.json",
                                R"({"captured_at":")" + stamp(secondsBefore(now, age)) +
                                    R"(","rate_limits":)" + figures(percent, percent) + "}");
        };
        // Each machine has a percentage of its own, so the resulting fraction names the winner.
        write("own", c.ageOwn, 11);
        write("desk", c.ageDesk, 90);
        write("lap", c.ageLap, 30);
        const UsagePlan plan = planUsage(machines.sources(), now);
        ASSERT_TRUE(plan.current.has_value());
        EXPECT_DOUBLE_EQ(plan.current->limits.fraction5h, c.expected5h);
    }
}

TEST(LoadUsage, TheEstimateDividesByTheBudgetsTheNewestCacheImplies) {
    // Two hours old is too old to supply the fractions but still good for learning budgets. The
    // window's start follows from its reset: captured + 4 h - 5 h is one hour before the capture,
    // three hours before now.
    const int64_t captured = unixSecondsIn(-2 * 3600);
    const auto limits = [&](int p5h, int64_t resets5h, int p7d, int64_t resets7d) {
        return R"({"five_hour":{"used_percentage":)" + std::to_string(p5h) + R"(,"resets_at":)" +
               std::to_string(resets5h) + R"(},"seven_day":{"used_percentage":)" +
               std::to_string(p7d) + R"(,"resets_at":)" + std::to_string(resets7d) + "}}";
    };
    const double unset = 0;
    const struct {
        const char* name;
        std::string limits;
        bool calibrate;
        double budget5h, budget7d; // 0: the fixed budget
    } cases[] = {
        // The 5-hour window began an hour before the capture: only the 2-hour-old line of
        // 5,000,000 tokens was counted in it, and the service called that 25 %.
        {"both windows", limits(25, captured + 4 * 3600, 10, captured + 24 * 3600), true, 20e6,
         11e6 / 0.10},
        {"turned off", limits(25, captured + 4 * 3600, 10, captured + 24 * 3600), false, unset,
         unset},
        {"below five percent", limits(4, captured + 4 * 3600, 10, captured + 24 * 3600), true,
         unset, 11e6 / 0.10},
        // The 7-day window the cache speaks of began more than seven days ago: not all of it
        // is still counted.
        {"7-day window reset since", limits(25, captured + 4 * 3600, 10, captured + 1800), true,
         20e6, unset},
        {"no tokens in the window", limits(25, captured + 5 * 3600 - 60, 10, captured + 86400),
         true, unset, 11e6 / 0.10},
        // 5,000,000 tokens at 200 % would be a budget of 2.5 M, less than a tenth of the default.
        {"implausible budget", limits(200, captured + 4 * 3600, 10, captured + 24 * 3600), true,
         unset, 11e6 / 0.10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machines machines;
        machines.addTokens("own", 3.5, 6000000);  // before the 5-hour window began
        machines.addTokens("desk", 2.5, 5000000); // in it, on another machine
        machines.addTokens("own", 0.5, 250000);   // after the capture
        // The cache sits on a machine without transcripts, so a learned budget must come from the
        // tokens of all machines: 6 M + 5 M = 11 M at 10 % gives 110 M for seven days.
        machines.writeCache("lap", 2 * 3600, c.limits);
        const UsageData data = IncrementalUsage(machines.sources(c.calibrate)).load();
        const double budget5h = c.budget5h == unset ? LIMIT_5H : c.budget5h;
        const double budget7d = c.budget7d == unset ? LIMIT_7D : c.budget7d;
        EXPECT_FALSE(data.isAPISource);
        EXPECT_DOUBLE_EQ(data.budget5h, budget5h);
        EXPECT_DOUBLE_EQ(data.budget7d, budget7d);
        EXPECT_EQ(data.budgetFromService, c.budget5h != unset || c.budget7d != unset);
        // All three lines lie within the last five hours, so the estimate uses 11,250,000 although
        // only 5,000,000 went into learning the budget. With 20 M that is 0.5625.
        EXPECT_DOUBLE_EQ(data.fraction5h, 11250000 / budget5h);
        EXPECT_DOUBLE_EQ(data.fraction7d, 11250000 / budget7d);
    }
}

} // namespace
} // namespace tidepool
