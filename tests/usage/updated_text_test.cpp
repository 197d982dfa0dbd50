// The update line: the local time of day of the snapshot and the source of its fractions.
#include "support/env_setting.h"
#include "usage/updated_text.h"

#include <chrono>
#include <gtest/gtest.h>

namespace tidepool {
namespace {

using namespace std::chrono;

// Sets TZ, formats a snapshot's instant with updatedText and compares the whole line: time of day,
// source, number of machines, folders left out. The zone has to be in place before the call, as
// the text is made in whatever zone is current then.
TEST(UpdatedText, TimeOfDayFollowsTheCurrentZoneAndIgnoresTheDate) {
    // The last microsecond before 09:05:04, so a clock that rounded to the nearest second would
    // show :04.
    const Instant morning =
        sys_days{year{2026} / 1 / 2} + hours(9) + minutes(5) + seconds(3) + microseconds(999'999);
    // POSIX zone strings count hours west of Greenwich as positive: JST-9 is nine hours ahead
    // (18:05:03), EST5 five behind (04:05:03).
    const struct {
        const char* zone;
        Instant instant;
        bool isAPISource;
        const char* text;
    } cases[] = {
        {"UTC0", morning, false, "09:05:03  \u00B7  local"},
        {"UTC0", morning, true, "09:05:03  \u00B7  API"},
        {"UTC0", morning - days(1), false, "09:05:03  \u00B7  local"},
        {"JST-9", morning, true, "18:05:03  \u00B7  API"},
        {"EST5", morning, false, "04:05:03  \u00B7  local"},
        {"EST5", sys_days{year{2026} / 1 / 2}, false, "19:00:00  \u00B7  local"},
        // Before the epoch the second still rounds down: 23:59:59.5 is 23:59:59.
        {"UTC0", Instant(microseconds(-500'000)), false, "23:59:59  \u00B7  local"},
        // A zone with half hours, in summer time.
        {"ACST-9:30ACDT,M10.1.0,M4.1.0/3", sys_days{year{2026} / 1 / 2}, false,
         "10:30:00  \u00B7  local"},
    };
    for (const auto& c : cases) {
        const test::EnvSetting zone("TZ", c.zone);
        EXPECT_EQ(updatedText(c.instant, c.isAPISource), c.text) << c.zone;
    }
}

// Each folder gets a part of its own, after the machines. A slash at the end of the path does not
// make the name empty, and a single machine is not mentioned.
TEST(UpdatedText, FoldersLeftOutAreNamedByTheirLastPart) {
    const test::EnvSetting zone("TZ", "UTC0");
    const Instant morning = sys_days{year{2026} / 1 / 2} + hours(9) + minutes(5) + seconds(3);
    EXPECT_EQ(updatedText(morning, false, false, 2, {"/mnt/sync/desk-claude/"}),
              "09:05:03  \u00B7  local  \u00B7  2 machines  \u00B7  desk-claude left out");
    EXPECT_EQ(updatedText(morning, true, false, 1, {"/a/lap", "/b/desk"}),
              "09:05:03  \u00B7  API  \u00B7  lap left out  \u00B7  desk left out");
}

// "calibrated" belongs to the local estimate, so it is dropped when the source is the API.
// Machines are named from two upwards; 0 and 1 leave no trace.
TEST(UpdatedText, CalibratedEstimateAndSeveralMachines) {
    const test::EnvSetting zone("TZ", "UTC0");
    const Instant morning = sys_days{year{2026} / 1 / 2} + hours(9) + minutes(5) + seconds(3);
    const struct {
        bool isAPISource;
        bool calibrated;
        int64_t machines;
        const char* text;
    } cases[] = {
        {false, true, 1, "09:05:03  \u00B7  local \u00B7 calibrated"},
        {true, true, 1, "09:05:03  \u00B7  API"},
        {true, false, 2, "09:05:03  \u00B7  API  \u00B7  2 machines"},
        {false, true, 3, "09:05:03  \u00B7  local \u00B7 calibrated  \u00B7  3 machines"},
        {false, false, 0, "09:05:03  \u00B7  local"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updatedText(morning, c.isAPISource, c.calibrated, c.machines), c.text) << c.text;
    }
}

} // namespace
} // namespace tidepool
