// Usage alerts: the crossing rule over runs of snapshots of each account.
#include "shell/alerts/alert_crossings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tidepool {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
const AlertCrossing H5_80{AlertWindow::fiveHours, 80};
const AlertCrossing H5_100{AlertWindow::fiveHours, 100};
const AlertCrossing D7_80{AlertWindow::sevenDays, 80};
const AlertCrossing D7_100{AlertWindow::sevenDays, 100};

// The two sources keep separate marks for a level, so a jump from one's figure to the other's is
// not a crossing. The first number from either one just sets its marks.
enum class Source { service, estimate };
constexpr Source SVC = Source::service;
constexpr Source EST = Source::estimate;

// Snapshot i of a run is taken 10 minutes after snapshot i - 1; resets are given in minutes from
// the run's first snapshot.
struct Snapshot {
    // Share used, 1.0 being 100 %; it may go past 1, and NaN stands for a figure that is not
    // known.
    double fraction5h;
    double fraction7d;
    // Listed in the order the step reports them, five hours before seven days and the lower level
    // first, because the comparison below is between whole vectors.
    std::vector<AlertCrossing> expected;
    Source source = SVC;
    // Empty means these figures carry no reset time; a reset given by an earlier service snapshot
    // still counts once its time comes.
    std::optional<int> resets5hAt = std::nullopt;
    std::optional<int> resets7dAt = std::nullopt;
    // Whose figures these are; every other account's stay as they last were.
    const char* account = "";
};

// For failure messages: a five-hour crossing at 80 reads as 5h@80, and an empty list as none, so
// that it still shows up.
std::string describe(const std::vector<AlertCrossing>& crossings) {
    std::string text;
    for (const auto& c : crossings) {
        text += (c.window == AlertWindow::fiveHours ? "5h@" : "7d@") +
                std::to_string(c.levelPercent) + " ";
    }
    return text.empty() ? "none" : text;
}

// A fixed start, 09:00 UTC, keeps the runs independent of the real clock, so a reset passes
// exactly where a case places it.
const Instant RUN_START = std::chrono::sys_days{std::chrono::year{2026} / 12 / 22} + hours(9);

std::optional<Instant> minutesIn(std::optional<int> offset) {
    if (!offset) {
        return std::nullopt;
    }
    return RUN_START + minutes(*offset);
}

// A level alerts when a figure goes from under it to at or above it, and re-arms once the figure
// has fallen 5 points below it or the service's reset has passed. Take the seven-day window in the
// 5-point case: 1.0 alerts at 80 and 100, 0.951 re-arms neither, 0.95 re-arms 100 but not 80, so
// the next 1.0 alerts at 100 alone.
TEST(AlertCrossings, RunsOfSnapshotsFromLaunch) {
    const std::vector<int> levels{80, 100};
    const struct {
        const char* name;
        // A run's order and spacing are part of the case. With a reset at 25 min, the service
        // snapshots at 0, 10 and 20 min are in the old window; the estimate at 30 min is that
        // source's first figure and stays silent; the service's 0.84 at 40 min alerts again
        // although it is just 2 points under the earlier 0.86.
        std::vector<Snapshot> run;
    } cases[] = {
        {"a level passed at launch is old news; the next one still counts",
         {{0.85, 0.5, {}}, {0.9, 0.5, {}}, {1.0, 0.5, {H5_100}}}},
        {"both levels passed at launch", {{1.3, 1.1, {}}, {1.4, 1.2, {}}}},
        {"crossing, staying, falling 10 points and crossing again",
         {{0.5, 0.1, {}},
          {0.8, 0.1, {H5_80}},
          {0.85, 0.1, {}},
          {0.7, 0.1, {}},
          {0.81, 0.1, {H5_80}}}},
        {"just under the level is under it, as the title shows 79%",
         {{0.5, 0.5, {}}, {0.7999, 0.7999, {}}, {0.8, 0.8, {H5_80, D7_80}}}},
        {"a figure wavering between 79.5 % and 80 % tells once",
         {{0.795, 0.1, {}},
          {0.8, 0.1, {H5_80}},
          {0.795, 0.1, {}},
          {0.8, 0.1, {}},
          {0.795, 0.1, {}},
          {0.8, 0.1, {}}}},
        {"falling 4.9 points re-arms nothing, falling 5 points re-arms",
         {{0.5, 0.5, {}},
          {0.8, 1.0, {H5_80, D7_80, D7_100}},
          {0.751, 0.951, {}},
          {0.8, 1.0, {}},
          {0.75, 0.95, {}},
          {0.8, 1.0, {H5_80, D7_100}}}},
        {"both windows in one refresh", {{0.1, 0.2, {}}, {0.9, 0.95, {H5_80, D7_80}}}},
        {"both levels in one refresh",
         {{0.5, 0.5, {}}, {1.2, 0.5, {H5_80, H5_100}}, {1.3, 1.0, {D7_80, D7_100}}}},
        {"a window that empties from full re-arms both levels",
         {{1.0, 0.3, {}}, {0.05, 0.3, {}}, {1.0, 0.3, {H5_80, H5_100}}}},
        {"falling between the levels re-arms only the upper one",
         {{0.5, 0.3, {}}, {1.0, 0.3, {H5_80, H5_100}}, {0.9, 0.3, {}}, {1.0, 0.3, {H5_100}}}},
        {"the cache going stale, fresh and stale again is no crossing",
         {{0.5, 0.5, {}},
          {0.85, 0.5, {H5_80}},
          {0.6, 0.2, {}, EST},
          {0.6, 0.2, {}, EST},
          {0.86, 0.5, {}},
          {0.55, 0.2, {}, EST},
          {0.87, 0.5, {}}}},
        {"the other source's first figure past a level is old news",
         {{0.5, 0.5, {}}, {0.9, 0.5, {}, EST}, {0.95, 0.5, {}, EST}, {0.5, 0.5, {}}}},
        {"each source's own rise through a level counts, across the other's figures",
         {{0.5, 0.5, {}, EST},
          {0.85, 0.5, {}},
          {0.6, 0.5, {}, EST},
          {0.82, 0.5, {H5_80}, EST},
          {0.7, 0.5, {}},
          {0.9, 0.5, {}, EST},
          {0.81, 0.5, {H5_80}}}},
        {"the service's reset passing re-arms its levels for the new window",
         {{0.5, 0.5, {}, SVC, 25},
          {0.85, 0.5, {H5_80}, SVC, 25},
          {0.86, 0.5, {}, SVC, 25},
          // 30 min: the window has reset, and the estimate stands in.
          {0.82, 0.5, {}, EST},
          {0.84, 0.5, {H5_80}, SVC, 325}}},
        // The passed reset re-arms once; figures that give no reset of their own do not bring
        // it back.
        {"a reset passed, then figures without one, alert once and not at every refresh",
         {{0.5, 0.5, {}, SVC, 25},
          {0.85, 0.5, {H5_80}, SVC, 25},
          {0.86, 0.5, {}, SVC, 25},
          {0.86, 0.5, {H5_80}, SVC},
          {0.86, 0.5, {}, SVC},
          {0.87, 0.5, {}, SVC},
          {0.86, 0.5, {}, SVC}}},
        {"a reset still ahead, or one never given, re-arms nothing",
         {{0.5, 0.5, {}, SVC, 45, std::nullopt},
          {0.85, 0.85, {H5_80, D7_80}, SVC, 45, std::nullopt},
          {0.9, 0.9, {}, SVC, 45, std::nullopt},
          {0.85, 0.85, {}, SVC, 45, std::nullopt}}},
        {"the reset kept through the estimate's figures still re-arms",
         {{0.5, 0.5, {}, SVC, std::nullopt, 25},
          {0.5, 0.85, {D7_80}, SVC, std::nullopt, 25},
          {0.5, 0.8, {}, EST},
          {0.5, 0.8, {}, EST},
          {0.5, 0.83, {D7_80}, SVC, std::nullopt, 10105}}},
        {"a NaN first number leaves the window unknown; its first number is not a crossing",
         {{NaN, 0.5, {}}, {0.9, 0.5, {}}, {0.5, 0.5, {}}, {0.9, 0.5, {H5_80}}}},
        {"a NaN between numbers is never a crossing and changes no mark",
         {{0.5, 0.9, {}},
          {NaN, NaN, {}},
          {0.9, 0.9, {H5_80}},
          {NaN, 0.5, {}},
          {0.9, 0.9, {D7_80}}}},
        {"an infinite fraction reaches every level", {{0.5, 0.5, {}}, {INF, 0.5, {H5_80, H5_100}}}},
        {"each account crosses its own levels",
         {{0.5, 0.5, {}, SVC, std::nullopt, std::nullopt, "work"},
          {0.5, 0.5, {}, SVC, std::nullopt, std::nullopt, "personal"},
          {0.85, 0.5, {H5_80}, SVC, std::nullopt, std::nullopt, "work"},
          {0.85, 0.5, {H5_80}, SVC, std::nullopt, std::nullopt, "personal"},
          {0.9, 0.5, {}, SVC, std::nullopt, std::nullopt, "work"}}},
        {"an account's first figure past a level is old news though another's are armed",
         {{0.5, 0.5, {}, SVC, std::nullopt, std::nullopt, "work"},
          {0.9, 0.5, {}, SVC, std::nullopt, std::nullopt, "personal"},
          {1.0, 0.5, {H5_100}, SVC, std::nullopt, std::nullopt, "personal"}}},
        {"a fall in one account re-arms that account's level only",
         {{0.5, 0.5, {}, SVC, std::nullopt, std::nullopt, "work"},
          {0.5, 0.5, {}, SVC, std::nullopt, std::nullopt, "personal"},
          {0.85, 0.5, {H5_80}, SVC, std::nullopt, std::nullopt, "work"},
          {0.85, 0.5, {H5_80}, SVC, std::nullopt, std::nullopt, "personal"},
          {0.7, 0.5, {}, SVC, std::nullopt, std::nullopt, "work"},
          {0.85, 0.5, {H5_80}, SVC, std::nullopt, std::nullopt, "work"},
          {0.86, 0.5, {}, SVC, std::nullopt, std::nullopt, "personal"}}},
        {"one account's service reset re-arms only its own levels",
         {{0.5, 0.5, {}, SVC, 35, std::nullopt, "work"},
          {0.5, 0.5, {}, SVC, std::nullopt, std::nullopt, "personal"},
          {0.85, 0.5, {H5_80}, SVC, 35, std::nullopt, "work"},
          {0.85, 0.5, {H5_80}, SVC, std::nullopt, std::nullopt, "personal"},
          // 40 min: work's window has reset.
          {0.86, 0.5, {H5_80}, SVC, 325, std::nullopt, "work"},
          {0.87, 0.5, {}, SVC, std::nullopt, std::nullopt, "personal"}}},
    };
    for (const auto& c : cases) {
        // Starts empty for each case, so an account's first figures find no marks and report
        // nothing, however high they are.
        std::map<std::string, AlertState> states;
        // Holds all accounts seen so far, because each step gets the full list: an account left
        // out of it would lose its marks.
        std::vector<std::pair<std::string, AlertFigures>> figures; // in order of first sight
        for (size_t i = 0; i < c.run.size(); ++i) {
            const Snapshot& s = c.run[i];
            // The third field tells the step which source's marks to compare with: true for the
            // service, false for the estimate.
            const AlertFigures shown{s.fraction5h, s.fraction7d, s.source == SVC,
                                     minutesIn(s.resets5hAt), minutesIn(s.resets7dAt)};
            auto own = std::find_if(figures.begin(), figures.end(),
                                    [&](const auto& named) { return named.first == s.account; });
            if (own == figures.end()) {
                figures.emplace_back(s.account, shown);
            } else {
                own->second = shown;
            }
            // Snapshot 4 is judged at 09:40, so a reset given as 35 has passed by then, while it
            // was still ahead at snapshot 3 (09:30).
            const Instant now = RUN_START + minutes(10 * static_cast<int>(i));
            const AccountsAlertStep step = accountsAlertStep(states, figures, levels, now);
            // Ties the expected crossings to the snapshot's account, so a crossing reported for
            // another account fails the comparison too.
            std::vector<AccountAlertCrossing> expected;
            for (const AlertCrossing& crossing : s.expected) {
                expected.push_back({s.account, crossing});
            }
            std::vector<AlertCrossing> crossings;
            for (const AccountAlertCrossing& crossing : step.crossings) {
                crossings.push_back(crossing.crossing);
            }
            EXPECT_EQ(step.crossings, expected)
                << c.name << ", snapshot " << i << ": got " << describe(crossings);
            // What one snapshot leaves behind reaches the next through these states; without this
            // line each snapshot would be treated as the first and no case would see a crossing.
            states = step.states;
        }
    }
}

// The crossings of a run of service figures at one level list, one list per snapshot.
std::vector<std::vector<AlertCrossing>> crossingsOf(const std::vector<double>& fractions,
                                                    const std::vector<int>& levels) {
    std::vector<std::vector<AlertCrossing>> all;
    AlertState state;
    for (const double fraction : fractions) {
        // The seven-day figure stays at 0, no resets are given and the time stands still, so
        // crossings come from the five-hour window and re-arming from falls alone.
        AlertStep step = alertStep(state, {fraction, 0.0, true}, levels, RUN_START);
        all.push_back(step.crossings);
        state = std::move(step.state);
    }
    return all;
}

TEST(AlertCrossings, AnAccountGoneFromTheFiguresStartsAfreshWhenItComesBack) {
    const std::vector<int> levels{80};
    const AlertFigures low{0.5, 0.5, true};
    const AlertFigures high{0.9, 0.5, true};
    // Both accounts start under the level, so both are armed: personal would alert at 0.9 later if
    // its marks were kept.
    AccountsAlertStep step =
        accountsAlertStep({}, {{"work", low}, {"personal", low}}, levels, RUN_START);
    step = accountsAlertStep(step.states, {{"work", low}}, levels, RUN_START);
    EXPECT_EQ(step.states.count("personal"), 0u);
    // Back above the level at its first figure: old news, as at launch.
    step = accountsAlertStep(step.states, {{"work", high}, {"personal", high}}, levels, RUN_START);
    // Both accounts are now at 0.9, but work alone was seen under the level in the step before, so
    // it alone crosses.
    EXPECT_EQ(step.crossings,
              (std::vector<AccountAlertCrossing>{{"work", {AlertWindow::fiveHours, 80}}}));
}

TEST(AlertCrossings, OtherLevelListsAndStateFromAnotherList) {
    using Crossings = std::vector<AlertCrossing>;
    const auto h5 = [](int level) { return Crossings{{AlertWindow::fiveHours, level}}; };
    // A single custom level; 0.70 is exactly 5 points below 75, as the cache's 70 / 100 gives it.
    EXPECT_EQ(crossingsOf({0.2, 0.8, 0.71, 0.8, 0.7, 0.75}, {75}),
              (std::vector<Crossings>{{}, h5(75), {}, {}, {}, h5(75)}));
    // Levels above 100 % for an estimate beyond its budget.
    EXPECT_EQ(crossingsOf({1.1, 1.6}, {120, 150}),
              (std::vector<Crossings>{
                  {}, {{AlertWindow::fiveHours, 120}, {AlertWindow::fiveHours, 150}}}));
    // A level of 5 % or less re-arms only at 0.
    EXPECT_EQ(crossingsOf({0.01, 0.03, 0.01, 0.0, 0.04}, {3}),
              (std::vector<Crossings>{{}, h5(3), {}, {}, h5(3)}));

    // No levels: nothing, ever.
    EXPECT_EQ(crossingsOf({0.1, 2.0}, {}), (std::vector<Crossings>{{}, {}}));

    // Marks made for two levels do not stand for one: that window starts unknown again.
    const AlertState state = alertStep({}, {0.1, 0.1, true}, {80, 100}, RUN_START).state;
    // The state now holds two under-the-level marks for each window. If one of them were taken for
    // level 90, the rise from 0.1 to 0.9 would be reported as a crossing.
    const AlertStep step = alertStep(state, {0.9, 0.9, true}, {90}, RUN_START);
    EXPECT_TRUE(step.crossings.empty());
    // The marks are rebuilt to the new list's length, one mark for one level, already reached
    // since 0.9 meets 90 %.
    EXPECT_EQ(step.state.w5h.service, std::vector<LevelMark>{LevelMark::reached});
}

} // namespace
} // namespace tidepool
