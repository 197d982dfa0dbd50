// The tooltip's text: the update line, then the resets still ahead in local time.
#include "shell/tray/status_tool_tip.h"
#include "support/env_setting.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

using namespace std::chrono;

// Friday 2026-01-02 12:07 UTC.
const Instant now = sys_days{year{2026} / 1 / 2} + hours(12) + minutes(7);
// This line is handed over ready made and must come back unchanged as the first line.
const QString updated = QStringLiteral("12:07:00  \u00B7  API");

TEST(StatusToolTip, UpdateLineThenEachResetAhead) {
    const test::EnvSetting zone("TZ", "UTC0");
    const std::optional<Instant> none;
    // A reset on the same day shows the time alone, one on another day its weekday too. The
    // calendar day decides, not the distance: 12:07 plus 11:53 is midnight, less than a day ahead,
    // and still reads Sat 00:00. A reset exactly at now counts as past.
    const struct {
        std::optional<Instant> resets5h;
        std::optional<Instant> resets7d;
        const char* text;
    } cases[] = {
        {none, none, "12:07:00  \u00B7  API"},
        {now + hours(2) + minutes(13), now + days(3) + hours(4),
         "12:07:00  \u00B7  API\n5時間 resets 14:20\n7日間 resets Mon 16:07"},
        {none, now + hours(11) + minutes(53), "12:07:00  \u00B7  API\n7日間 resets Sat 00:00"},
        {now + minutes(1), none, "12:07:00  \u00B7  API\n5時間 resets 12:08"},
        // Resets that have come already are left out.
        {now, now - hours(1), "12:07:00  \u00B7  API"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusToolTipText(updated, c.resets5h, c.resets7d, now).toStdString(), c.text);
    }
    // In this notation the offset is what must be added to reach UTC, so -9 lies nine hours ahead.
    // The reset at 14:07 UTC becomes 23:07, while the update line keeps its text.
    const test::EnvSetting tokyo("TZ", "JST-9");
    EXPECT_EQ(statusToolTipText(updated, now + hours(2), std::nullopt, now).toStdString(),
              "12:07:00  \u00B7  API\n5時間 resets 23:07");
}

TEST(StatusToolTip, EveryAccountOnALineOfItsOwnOnlyWithTwoOrMore) {
    const test::EnvSetting zone("TZ", "UTC0");
    auto account = [](const char* name, double fraction5h, bool isAPISource) {
        // The seven-day fraction is left at its default, which shows as 0% in the lines below.
        AccountUsage account{.name = name, .folder = {}, .data = {}};
        account.data.fraction5h = fraction5h;
        account.data.isAPISource = isAPISource;
        return account;
    };
    // A single account adds no line. With two, each gets its own after the resets, in the order
    // given: 0.031 is rounded to 3%, and the source decides between API and local.
    const struct {
        std::vector<AccountUsage> accounts;
        const char* text;
    } cases[] = {
        {{}, "12:07:00  \u00B7  API\n5時間 resets 12:08"},
        {{account("work", 0.5, true)}, "12:07:00  \u00B7  API\n5時間 resets 12:08"},
        {{account("personal", 0.031, false), account("work", 0.5, true)},
         "12:07:00  \u00B7  API\n5時間 resets 12:08\n"
         "personal 3%\u00B70%  \u00B7  local\nwork 50%\u00B70%  \u00B7  API"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusToolTipText(updated, now + minutes(1), std::nullopt, now, c.accounts)
                      .toStdString(),
                  c.text);
    }
}

} // namespace
} // namespace tidepool
