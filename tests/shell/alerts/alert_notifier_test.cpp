// The notice each alert crossing makes: its summary with the account, its reset line in local time,
// its urgency.
#include "shell/alerts/alert_notifier.h"
#include "support/env_setting.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tidepool {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

const AlertCrossing H5_80{AlertWindow::fiveHours, 80};
const AlertCrossing H5_100{AlertWindow::fiveHours, 100};
const AlertCrossing D7_80{AlertWindow::sevenDays, 80};
const AlertCrossing D7_100{AlertWindow::sevenDays, 100};

// Builds an instant from UTC parts, so the expected local times below depend on the zone alone.
Instant utc(int year, unsigned month, unsigned day, hours hour, minutes minute = minutes(0)) {
    return std::chrono::sys_days{std::chrono::year{year} / month / day} + hour + minute;
}

// Level 100 and above is critical, 99 still normal. The body needs a reset later than now; a
// missing, past or present one leaves it empty. The weekday appears when the reset falls on
// another local day: from 10:00 UTC, 09:05 on the next day gives Wed 09:05 and 23 h 5 min.
TEST(AlertNotice, SummaryNamesAccountWindowAndLevelBodyTheResetInLocalTime) {
    const Instant now = utc(2026, 12, 22, hours(10));
    const struct {
        // A POSIX TZ string, whose sign runs opposite to the usual UTC offset: JST-9 is nine hours
        // ahead of UTC. Under it 15:30 UTC becomes 00:30 on Wednesday, while the wait of 5 h 30
        // min is the same in any zone.
        const char* zone;
        AlertCrossing crossing;
        std::optional<Instant> resetsAt;
        AlertNotice expected;
        // Left empty, the summary starts with the window; a name goes in front of it, followed by
        // a middle dot.
        const char* account = "";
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
        {"UTC0",
         D7_100,
         utc(2026, 12, 23, hours(9), minutes(5)),
         {"work · 7日間: 100 % used", "Resets Wed 09:05 · in 23 h 5 min", AlertUrgency::critical},
         "work"},
        {"UTC0",
         H5_80,
         std::nullopt,
         {"personal · 5時間: 80 % used", "", AlertUrgency::normal},
         "personal"},
    };
    for (const auto& c : cases) {
        // Set before the notice is made, because the times in its body are formatted in the
        // process's local zone.
        const test::EnvSetting zone("TZ", c.zone);
        const AlertNotice notice = alertNoticeFor(c.crossing, c.resetsAt, now, c.account);
        EXPECT_EQ(notice.summary, c.expected.summary) << c.zone;
        EXPECT_EQ(notice.body, c.expected.body)
            << c.expected.summary.toStdString() << " " << c.zone;
        EXPECT_EQ(notice.urgency, c.expected.urgency) << c.expected.summary.toStdString();
    }
}

} // namespace
} // namespace tidepool
