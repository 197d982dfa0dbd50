// Reading and writing RFC 3339 date-times, with offsets and fractional seconds.
#include "system/rfc3339.h"

#include "system/date_fields.h"

#include <cstdio>
#include <ctime>

namespace tidepool {

namespace {

// Converts between instants counted in microseconds and date-time text. Both writers share one
// formatter, which shifts the instant by the zone's offset and then splits it into date and time
// of day. The reader goes the other way, building seconds from the fields and subtracting the
// offset, while one position moves past head, fraction and zone and must finish exactly at the end
// of the text.
constexpr int64_t MICROS_PER_SECOND = 1000000;
constexpr int64_t SECONDS_PER_DAY = 86400;

std::string formatWithOffset(Instant instant, long offsetSeconds) {
    const int64_t micros = instant.time_since_epoch().count() + offsetSeconds * MICROS_PER_SECOND;
    int64_t seconds = micros / MICROS_PER_SECOND;
    int64_t rest = micros % MICROS_PER_SECOND;
    // Division truncates toward zero, so instants before the epoch are carried down here and again
    // for days: −1 µs becomes second −1 with 999999 µs, then day −1 at second 86399, written as
    // 23:59:59.999.
    if (rest < 0) {
        rest += MICROS_PER_SECOND;
        seconds -= 1;
    }
    int64_t days = seconds / SECONDS_PER_DAY;
    int64_t secondOfDay = seconds % SECONDS_PER_DAY;
    if (secondOfDay < 0) {
        secondOfDay += SECONDS_PER_DAY;
        days -= 1;
    }
    const DateTimeFields date = civilFromDays(days);
    char zone[24] = "Z";
    if (offsetSeconds != 0) {
        // The sign is printed apart from the magnitude: −19800 gives 330 minutes and "-05:30".
        const long minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
        std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offsetSeconds < 0 ? '-' : '+',
                      minutes / 60, minutes % 60);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", date.year, date.month,
                  date.day, static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60),
                  static_cast<int>(rest / 1000), zone);
    return text;
}

} // namespace

std::optional<Instant> parseRfc3339(std::string_view text, Fraction fraction) {
    const auto head = parseDateTimeHead(text);
    if (!head) {
        return std::nullopt;
    }
    size_t pos = 19;
    int64_t micros = 0;
    if (pos < text.size() && text[pos] == '.') {
        if (fraction == Fraction::forbidden) {
            return std::nullopt;
        }
        ++pos;
        const size_t start = pos;
        // The first digit is worth 100000 µs, so ".25" adds 200000 and 50000. From the seventh
        // digit on the scale is 0, and further digits are consumed without effect.
        int64_t scale = 100000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            micros += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
    } else if (fraction == Fraction::required) {
        return std::nullopt;
    }
    if (pos >= text.size()) {
        return std::nullopt;
    }
    int64_t offsetSeconds = 0;
    const char zone = text[pos];
    if (zone == 'Z' || zone == 'z') {
        ++pos;
    } else if (zone == '+' || zone == '-') {
        const std::string_view offset = text.substr(pos + 1);
        const auto hours = parseFixedDigits(offset, 2);
        // substr throws when it starts past the end, hence the length test first; it also makes
        // offset[2] valid below once minutes holds a value.
        const auto minutes =
            offset.size() >= 5 ? parseFixedDigits(offset.substr(3), 2) : std::nullopt;
        if (!hours || !minutes || offset[2] != ':' || *hours > 23 || *minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (*hours * 3600 + *minutes * 60) * (zone == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    const int64_t days = daysFromCivil(head->year, head->month, head->day);
    const int64_t seconds = days * SECONDS_PER_DAY + head->hour * 3600 + head->minute * 60 +
                            head->second - offsetSeconds;
    return Instant(std::chrono::microseconds(seconds * MICROS_PER_SECOND + micros));
}

std::string formatRfc3339UtcMillis(Instant instant) {
    return formatWithOffset(instant, 0);
}

std::string formatRfc3339LocalMillis(Instant instant) {
    // Floored, not truncated, so that an instant before the epoch gets the offset of the second it
    // lies in.
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count());
    std::tm local{};
    localtime_r(&seconds, &local);
    // An offset of zero is written as "Z", also for local time.
    return formatWithOffset(instant, local.tm_gmtoff);
}

} // namespace tidepool
