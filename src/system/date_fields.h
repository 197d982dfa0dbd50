// The fixed "YYYY-MM-DDTHH:MM:SS" head shared by the date-time forms the program reads,
// and the calendar arithmetic behind them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidepool {

struct DateTimeFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Reads the 19-character head of `text` ("T" or "t" between date and time). Fails unless every
// field has its digits and lies in its range (seconds up to 60 for a leap second); the day must
// exist in its month.
std::optional<DateTimeFields> parseDateTimeHead(std::string_view text);

// Reads exactly `count` ASCII digits at the start of `text`.
std::optional<int> parseFixedDigits(std::string_view text, int count);

// Days since 1970-01-01 in the proleptic Gregorian calendar.
int64_t daysFromCivil(int year, int month, int day);

// Inverse of daysFromCivil.
DateTimeFields civilFromDays(int64_t days);

} // namespace tidepool
