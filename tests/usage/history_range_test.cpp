// Day boundaries in the local zone and 5-hour window indices of a usage history.
#include "support/transcript_lines.h"
#include "usage/history_range.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tidepool {
namespace {

Instant at(const char* text) {
    return test::instantAt(text);
}

// Sets TZ for one test and puts the previous value back.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// Central Europe as a POSIX rule, so that no time-zone database is needed: summer time from
// the last Sunday of March 02:00 to the last Sunday of October 03:00.
constexpr const char* centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* usEastern = "EST5EDT,M3.2.0,M11.1.0";

TEST_F(ZoneTest, DaysStartAtLocalMidnightAcrossDaylightSavingChanges) {
    struct Case {
        const char* zone;
        const char* now;
        int days;
        const char* firstDay;
        const char* lastDay;
        const char* lastDayStart;
        const char* dayBeforeLastStart;
    };
    const Case cases[] = {
        // 2026-03-29 has 23 hours in Central Europe.
        {centralEurope, "2026-03-30T12:00:00Z", 3, "2026-03-28", "2026-03-30",
         "2026-03-29T22:00:00Z", "2026-03-28T23:00:00Z"},
        // 2026-10-25 has 25 hours.
        {centralEurope, "2026-10-26T08:00:00Z", 2, "2026-10-25", "2026-10-26",
         "2026-10-25T23:00:00Z", "2026-10-24T22:00:00Z"},
        // West of UTC the local day can still be the previous UTC day.
        {usEastern, "2026-06-01T03:00:00Z", 2, "2026-05-30", "2026-05-31", "2026-05-31T04:00:00Z",
         "2026-05-30T04:00:00Z"},
        {"UTC0", "2026-01-01T00:00:00Z", 30, "2025-12-03", "2026-01-01", "2026-01-01T00:00:00Z",
         "2025-12-31T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.now);
        useZone(c.zone);
        const HistoryRange range(at(c.now), c.days);
        ASSERT_EQ(range.days().size(), static_cast<size_t>(c.days));
        EXPECT_EQ(localDayText(range.days().front()), c.firstDay);
        EXPECT_EQ(localDayText(range.days().back()), c.lastDay);
        EXPECT_EQ(range.days().back().start, at(c.lastDayStart));
        EXPECT_EQ(range.days()[range.days().size() - 2].start, at(c.dayBeforeLastStart));
    }
}

TEST_F(ZoneTest, InstantsFallOnTheirLocalDay) {
    useZone(centralEurope);
    const HistoryRange range(at("2026-03-30T12:00:00Z"), 3);
    struct Case {
        const char* instant;
        std::optional<std::string> day;
    };
    const Case cases[] = {
        {"2026-03-27T22:59:59.999Z", std::nullopt}, // 23:59:59.999 on the 27th, before the range
        {"2026-03-27T23:00:00Z", "2026-03-28"},
        {"2026-03-29T21:59:59.999Z", "2026-03-29"}, // the short day's last millisecond
        {"2026-03-29T22:00:00Z", "2026-03-30"},
        {"2026-03-30T21:59:59Z", "2026-03-30"},
        {"2026-03-30T22:00:00Z", "2026-03-31"}, // stamped in the future: its own day
        {"2026-04-02T10:00:00Z", "2026-04-02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instant);
        const auto day = range.dayOf(at(c.instant));
        ASSERT_EQ(day.has_value(), c.day.has_value());
        if (day) {
            EXPECT_EQ(localDayText(*day), *c.day);
        }
    }
}

TEST(HistoryWindows, FiveHourWindowsReachBack168HoursAndTakeTheirOlderEnd) {
    const Instant now = at("2026-06-10T12:00:00Z");
    const HistoryRange range(now, 30);
    ASSERT_EQ(range.windowCount(), 34);
    struct Case {
        const char* instant;
        std::optional<int> window;
    };
    const Case cases[] = {
        {"2026-06-11T00:00:00Z", 0}, // the future counts in the newest window
        {"2026-06-10T12:00:00Z", 0},
        {"2026-06-10T07:00:00Z", 0}, // exactly 5 hours back
        {"2026-06-10T06:59:59.999999Z", 1},
        {"2026-06-10T02:00:00Z", 1},
        {"2026-06-10T01:59:59.999999Z", 2},
        {"2026-06-03T12:00:00Z", 33}, // exactly 168 hours back
        {"2026-06-03T11:59:59.999999Z", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instant);
        EXPECT_EQ(range.windowIndex(at(c.instant)), c.window);
    }
    EXPECT_EQ(range.windowEnd(0), now);
    EXPECT_EQ(range.windowStart(0), at("2026-06-10T07:00:00Z"));
    EXPECT_EQ(range.windowEnd(33), at("2026-06-03T15:00:00Z"));
    EXPECT_EQ(range.windowStart(33), at("2026-06-03T12:00:00Z"));
}

TEST_F(ZoneTest, CutoffIsTheEarlierOfTheFirstDayAnd168HoursBack) {
    const Instant now = at("2026-06-10T12:00:00Z");
    useZone("UTC0");
    EXPECT_EQ(HistoryRange(now, 30).cutoff(), at("2026-05-12T00:00:00Z"));
    EXPECT_EQ(HistoryRange(now, 2).cutoff(), at("2026-06-03T12:00:00Z"));
}

} // namespace
} // namespace tidepool
