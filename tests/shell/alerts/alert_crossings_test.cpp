// Usage alerts: the crossing rule over runs of snapshots, and the notice each crossing makes.
#include "shell/alerts/alert_crossings.h"
#include "shell/alerts/alert_notifier.h"
#include "support/env_setting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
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

struct Snapshot {
    double pct5h;
    double pct7d;
    std::vector<AlertCrossing> expected;
};

std::string describe(const std::vector<AlertCrossing>& crossings) {
    std::string text;
    for (const auto& c : crossings) {
        text += (c.window == AlertWindow::fiveHours ? "5h@" : "7d@") +
                std::to_string(c.levelPercent) + " ";
    }
    return text.empty() ? "none" : text;
}

TEST(AlertCrossings, RunsOfSnapshotsFromLaunch) {
    const std::vector<int> levels{80, 100};
    const struct {
        const char* name;
        std::vector<Snapshot> run;
    } cases[] = {
        {"a level passed at launch is old news; the next one still counts",
         {{0.85, 0.5, {}}, {0.9, 0.5, {}}, {1.0, 0.5, {H5_100}}}},
        {"both levels passed at launch", {{1.3, 1.1, {}}, {1.4, 1.2, {}}}},
        {"crossing, staying, falling back and crossing again",
         {{0.5, 0.1, {}},
          {0.8, 0.1, {H5_80}},
          {0.85, 0.1, {}},
          {0.79, 0.1, {}},
          {0.81, 0.1, {H5_80}}}},
        {"just under the level is under it, as the title shows 79%",
         {{0.5, 0.5, {}}, {0.7999, 0.7999, {}}, {0.8, 0.8, {H5_80, D7_80}}}},
        {"both windows in one refresh", {{0.1, 0.2, {}}, {0.9, 0.95, {H5_80, D7_80}}}},
        {"both levels in one refresh",
         {{0.5, 0.5, {}}, {1.2, 0.5, {H5_80, H5_100}}, {1.3, 1.0, {D7_80, D7_100}}}},
        {"a window that resets from full re-arms both levels",
         {{1.0, 0.3, {}}, {0.05, 0.3, {}}, {1.0, 0.3, {H5_80, H5_100}}}},
        {"falling between the levels re-arms only the upper one",
         {{0.5, 0.3, {}}, {1.0, 0.3, {H5_80, H5_100}}, {0.9, 0.3, {}}, {1.0, 0.3, {H5_100}}}},
        {"a NaN first number leaves the window unknown; its first number is not a crossing",
         {{NaN, 0.5, {}}, {0.9, 0.5, {}}, {0.5, 0.5, {}}, {0.9, 0.5, {H5_80}}}},
        {"a NaN between numbers is never a crossing and changes no mark",
         {{0.5, 0.9, {}},
          {NaN, NaN, {}},
          {0.9, 0.9, {H5_80}},
          {NaN, 0.5, {}},
          {0.9, 0.9, {D7_80}}}},
        {"an infinite fraction reaches every level", {{0.5, 0.5, {}}, {INF, 0.5, {H5_80, H5_100}}}},
    };
    for (const auto& c : cases) {
        AlertState state;
        for (size_t i = 0; i < c.run.size(); ++i) {
            const AlertStep step = alertStep(state, c.run[i].pct5h, c.run[i].pct7d, levels);
            EXPECT_EQ(step.crossings, c.run[i].expected)
                << c.name << ", snapshot " << i << ": got " << describe(step.crossings);
            state = step.state;
        }
    }
}

TEST(AlertCrossings, OtherLevelListsAndStateFromAnotherList) {
    // A single custom level, and levels above 100 % for an estimate beyond its budget.
    AlertState state = alertStep({}, 0.2, 0.2, {50}).state;
    EXPECT_EQ(alertStep(state, 0.6, 0.4, {50}).crossings,
              (std::vector<AlertCrossing>{{AlertWindow::fiveHours, 50}}));
    state = alertStep({}, 1.1, 0.2, {120, 150}).state;
    EXPECT_EQ(
        alertStep(state, 1.6, 0.2, {120, 150}).crossings,
        (std::vector<AlertCrossing>{{AlertWindow::fiveHours, 120}, {AlertWindow::fiveHours, 150}}));

    // No levels: nothing, ever.
    state = alertStep({}, 0.1, 0.1, {}).state;
    EXPECT_TRUE(alertStep(state, 2.0, 2.0, {}).crossings.empty());

    // Marks made for two levels do not stand for one: that window starts unknown again.
    state = alertStep({}, 0.1, 0.1, {80, 100}).state;
    const AlertStep step = alertStep(state, 0.9, 0.9, {90});
    EXPECT_TRUE(step.crossings.empty());
    EXPECT_EQ(step.state.marks5h, std::vector<LevelMark>{LevelMark::reached});
}

Instant utc(int year, unsigned month, unsigned day, hours hour, minutes minute = minutes(0)) {
    return std::chrono::sys_days{std::chrono::year{year} / month / day} + hour + minute;
}

TEST(AlertNotice, SummaryNamesWindowAndLevelBodyTheResetInLocalTime) {
    const Instant now = utc(2026, 12, 22, hours(10));
    const struct {
        const char* zone;
        AlertCrossing crossing;
        std::optional<Instant> resetsAt;
        AlertNotice expected;
    } cases[] = {
        {"UTC0", H5_80, std::nullopt, {"5時間: 80 % used", "", AlertUrgency::normal}},
        {"UTC0", D7_100, std::nullopt, {"7日間: 100 % used", "", AlertUrgency::critical}},
        {"UTC0",
         {AlertWindow::sevenDays, 150},
         std::nullopt,
         {"7日間: 150 % used", "", AlertUrgency::critical}},
        {"UTC0",
         {AlertWindow::fiveHours, 99},
         std::nullopt,
         {"5時間: 99 % used", "", AlertUrgency::normal}},
        {"UTC0",
         H5_80,
         utc(2026, 12, 22, hours(14), minutes(30)),
         {"5時間: 80 % used", "Resets 14:30 · in 4 h 30 min", AlertUrgency::normal}},
        {"UTC0",
         D7_80,
         utc(2026, 12, 23, hours(9), minutes(5)),
         {"7日間: 80 % used", "Resets Wed 09:05 · in 23 h 5 min", AlertUrgency::normal}},
        // Nine hours east, 14:30 UTC is still the 22nd and 15:30 UTC is past midnight.
        {"JST-9",
         H5_100,
         utc(2026, 12, 22, hours(14), minutes(30)),
         {"5時間: 100 % used", "Resets 23:30 · in 4 h 30 min", AlertUrgency::critical}},
        {"JST-9",
         H5_100,
         utc(2026, 12, 22, hours(15), minutes(30)),
         {"5時間: 100 % used", "Resets Wed 00:30 · in 5 h 30 min", AlertUrgency::critical}},
        // A reset from a stale cache that has already passed says nothing useful.
        {"UTC0",
         H5_80,
         utc(2026, 12, 22, hours(9)),
         {"5時間: 80 % used", "", AlertUrgency::normal}},
        {"UTC0", H5_80, now, {"5時間: 80 % used", "", AlertUrgency::normal}},
    };
    for (const auto& c : cases) {
        const test::EnvSetting zone("TZ", c.zone);
        const AlertNotice notice = alertNoticeFor(c.crossing, c.resetsAt, now);
        EXPECT_EQ(notice.summary, c.expected.summary) << c.zone;
        EXPECT_EQ(notice.body, c.expected.body)
            << c.expected.summary.toStdString() << " " << c.zone;
        EXPECT_EQ(notice.urgency, c.expected.urgency) << c.expected.summary.toStdString();
    }
}

} // namespace
} // namespace tidepool
