// The history's local days and 5-hour windows, worked out from an instant.
#include "usage/history_range.h"

#include "system/date_fields.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace tidepool {

namespace {

// Builds the list of days once, in the constructor, from local midnights, and works out windows on
// demand by stepping back fixed lengths from now. Days therefore follow the calendar and may last
// 23 or 25 hours, while windows are plain elapsed time.
constexpr std::chrono::microseconds WINDOW_LENGTH = std::chrono::hours(HistoryRange::WINDOW_HOURS);
constexpr std::chrono::microseconds SPAN_LENGTH = std::chrono::hours(HistoryRange::SPAN_HOURS);

// Local midnight of the date; where the zone skips midnight, mktime's choice of instant.
Instant startOfLocalDay(int year, int month, int day) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    // A negative value leaves mktime to work out whether summer time applies on that date.
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    return Instant(std::chrono::seconds(seconds));
}

LocalDay dayNumbered(int64_t number) {
    const DateTimeFields date = civilFromDays(number);
    return LocalDay{number, date.year, date.month, date.day,
                    startOfLocalDay(date.year, date.month, date.day)};
}

} // namespace

std::string localDayText(const LocalDay& day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

LocalDay localDayOf(Instant at) {
    // floor rounds towards the past, so half a second before 1970 becomes -1 and not 0, and stays
    // on its own day.
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(at).time_since_epoch().count());
    std::tm local{};
    localtime_r(&seconds, &local);
    return dayNumbered(daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

HistoryRange::HistoryRange(Instant now, int days) : now_(now) {
    const int64_t today = localDayOf(now).number;
    const int count = std::max(days, 1);
    days_.reserve(static_cast<size_t>(count));
    for (int64_t number = today - count + 1; number <= today; ++number) {
        days_.push_back(dayNumbered(number));
    }
    // Taken from the next calendar day, since adding 24 hours would miss midnight when the clocks
    // change.
    afterLastDay_ = dayNumbered(today + 1).start;
}

Instant HistoryRange::cutoff() const {
    return std::min(firstDayStart(), now_ - SPAN_LENGTH);
}

std::optional<LocalDay> HistoryRange::dayOf(Instant at) const {
    if (at < firstDayStart()) {
        return std::nullopt;
    }
    if (at >= afterLastDay_) {
        return localDayOf(at);
    }
    // Finds the first day that starts after the instant; its own day is the one before. The check
    // against the first day's start ensures there is one.
    const auto after =
        std::upper_bound(days_.begin(), days_.end(), at,
                         [](Instant t, const LocalDay& day) { return t < day.start; });
    return *(after - 1);
}

int HistoryRange::windowCount() const {
    // Rounds up: (168 + 5 - 1) / 5 gives 34 windows.
    return static_cast<int>((SPAN_HOURS + WINDOW_HOURS - 1) / WINDOW_HOURS);
}

std::optional<int> HistoryRange::windowIndex(Instant at) const {
    const auto back = now_ - at;
    if (back > SPAN_LENGTH) {
        return std::nullopt;
    }
    if (back.count() <= 0) {
        return 0;
    }
    // A window takes its older end and not its newer one: an instant exactly 5 hours back is
    // still in window 0, as it is in the 5-hour usage window.
    return static_cast<int>((back.count() - 1) / WINDOW_LENGTH.count());
}

Instant HistoryRange::windowStart(int index) const {
    // Window 33 would start 170 hours back; the later bound holds it at 168.
    return std::max(now_ - WINDOW_LENGTH * (index + 1), now_ - SPAN_LENGTH);
}

Instant HistoryRange::windowEnd(int index) const {
    return now_ - WINDOW_LENGTH * index;
}

} // namespace tidepool
