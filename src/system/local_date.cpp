// Reading local date-times through mktime in the process's time zone.
#include "system/local_date.h"

#include "system/date_fields.h"

#include <ctime>

namespace tidepool {

std::optional<Instant> parseLocalMicros(std::string_view text) {
    if (text.size() != 26 || text[10] != 'T' || text[19] != '.') {
        return std::nullopt;
    }
    const auto head = parseDateTimeHead(text);
    const auto fraction = parseFixedDigits(text.substr(20), 6);
    if (!head || !fraction || head->second > 59) {
        return std::nullopt;
    }
    tzset();
    std::tm local{};
    local.tm_year = head->year - 1900;
    local.tm_mon = head->month - 1;
    local.tm_mday = head->day;
    local.tm_hour = head->hour;
    local.tm_min = head->minute;
    local.tm_sec = head->second;
    local.tm_isdst = -1;
    // mktime answers -1 both for an error and for one second before the epoch; a normalised
    // tm_wday tells them apart.
    local.tm_wday = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1) && local.tm_wday == -1) {
        return std::nullopt;
    }
    return Instant(std::chrono::seconds(seconds) + std::chrono::microseconds(*fraction));
}

} // namespace tidepool
