// Reading the fixed date-time head digit by digit, with the calendar's month lengths.
#include "system/date_fields.h"

namespace tidepool {

namespace {

// Reads fixed-width date-time text into checked fields, and converts dates to and from day counts.
// parseDateTimeHead() tests the separators, reads each field through parseFixedDigits() and then
// checks the ranges. The two conversions share one scheme: eras of 400 years, or 146097 days, and
// years that begin on 1 March, so that a leap day comes last.
bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

} // namespace

std::optional<int> parseFixedDigits(std::string_view text, int count) {
    if (text.size() < static_cast<size_t>(count)) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[static_cast<size_t>(i)];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Text after the 19th character is ignored and left to the caller.
std::optional<DateTimeFields> parseDateTimeHead(std::string_view text) {
    // 0123456789012345678
    // YYYY-MM-DDTHH:MM:SS
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto year = parseFixedDigits(text.substr(0), 4);
    const auto month = parseFixedDigits(text.substr(5), 2);
    const auto day = parseFixedDigits(text.substr(8), 2);
    const auto hour = parseFixedDigits(text.substr(11), 2);
    const auto minute = parseFixedDigits(text.substr(14), 2);
    const auto second = parseFixedDigits(text.substr(17), 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    // The order matters: the month is checked before daysInMonth() uses it.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    return DateTimeFields{*year, *month, *day, *hour, *minute, *second};
}

int64_t daysFromCivil(int year, int month, int day) {
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Rounds down for negative years too: −1 falls in era −1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t m = month;
    // Days before the month, counted from March: 0 for March, 31 for April, 61 for May.
    const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01, era 4 gives 584388 and the day of the era is 135080; their sum is 719468, so
    // the result is 0.
    return era * 146097 + dayOfEra - 719468;
}

DateTimeFields civilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Takes the leap days out before dividing. On the era's last day, 146096, this gives 145999 /
    // 365 = 399; without the last term it would be 400.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    DateTimeFields fields;
    fields.year = static_cast<int>(year);
    fields.month = static_cast<int>(month);
    fields.day = static_cast<int>(day);
    return fields;
}

} // namespace tidepool
