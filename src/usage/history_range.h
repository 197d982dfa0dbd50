// The local calendar days and the 5-hour windows that a usage history is counted in.
#pragma once

#include "system/instant.h"
#include "usage/window_budgets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tidepool {

// One local calendar day; `number` counts days since 1970-01-01 in the proleptic calendar.
struct LocalDay {
    int64_t number = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    Instant start; // the day's first instant in the local zone
};

// "2026-03-29".
std::string localDayText(const LocalDay& day);

// The local day that `at` falls on, in the process's time zone (TZ honoured).
LocalDay localDayOf(Instant at);

// Fixed at the moment of a scan: the `days` local days ending with the day of `now`, and the
// 5-hour windows of the 168 hours before `now`, newest first. Window 0 ends at `now` and takes
// later instants too, as the 5-hour usage window does; the oldest window is cut at 168 hours.
class HistoryRange {
public:
    static constexpr int64_t WINDOW_HOURS = WINDOW_5H_LENGTH.count();
    static constexpr int64_t SPAN_HOURS = WINDOW_7D_LENGTH.count();

    HistoryRange(Instant now, int days);

    Instant now() const { return now_; }
    // The first instant of the first day.
    Instant firstDayStart() const { return days_.front().start; }
    // The earliest instant that counts anywhere: the first day's start or 168 hours back.
    Instant cutoff() const;
    // Oldest first.
    const std::vector<LocalDay>& days() const { return days_; }
    // The first instant after the last day.
    Instant afterLastDay() const { return afterLastDay_; }

    // The day of `at`, or absent before the first day. Instants after the last day (stamped in
    // the future) keep their own local day.
    std::optional<LocalDay> dayOf(Instant at) const;

    int windowCount() const;
    // The window of `at`, or absent when it lies more than 168 hours before `now`.
    std::optional<int> windowIndex(Instant at) const;
    Instant windowStart(int index) const;
    Instant windowEnd(int index) const;

private:
    Instant now_;
    std::vector<LocalDay> days_;
    Instant afterLastDay_;
};

} // namespace tidepool
