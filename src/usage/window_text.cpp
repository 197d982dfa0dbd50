// The window texts, with local time from localtime_r.
#include "usage/window_text.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace tidepool {
namespace {

// Words an instant for display: dayAndClockText breaks it into local calendar fields through
// localTime, and untilText turns a length of time into at most two units. resetsText joins both
// forms, while runsOutText has no countdown. The zone is read anew at each conversion, so a
// changed TZ shows in the next text.
std::tm localTime(Instant instant) {
    const auto seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(instant.time_since_epoch()).count());
    // glibc's localtime_r reads TZ only once unless told again.
    tzset();
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::string hoursAndMinutes(const std::tm& local) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour % 100, local.tm_min % 100);
    return text;
}

// English whatever the locale, like the rest of the line.
constexpr std::array<const char*, 7> WEEKDAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

} // namespace

std::string label5h() {
    return "5時間";
}

std::string label7d() {
    return "7日間";
}

std::string dayAndClockText(Instant instant, Instant now) {
    const std::tm local = localTime(instant);
    const std::tm today = localTime(now);
    // The year is compared too, as tm_yday repeats each year: 1 May 2025 and 1 May 2026 both have
    // 120.
    if (local.tm_year == today.tm_year && local.tm_yday == today.tm_yday) {
        return hoursAndMinutes(local);
    }
    return std::string(WEEKDAYS[static_cast<size_t>(local.tm_wday) % WEEKDAYS.size()]) + " " +
           hoursAndMinutes(local);
}

std::string untilText(std::chrono::seconds remaining) {
    using namespace std::chrono;
    const auto totalMinutes = duration_cast<minutes>(remaining).count();
    if (totalMinutes < 1) {
        return "in < 1 min";
    }
    const std::string days = std::to_string(totalMinutes / (24 * 60));
    // Whole hours beyond the full days: 4560 minutes are 76 hours, which leaves 4 after 3 days, so
    // the text is "in 3 d 4 h".
    const std::string hours = std::to_string(totalMinutes / 60 % 24);
    const std::string mins = std::to_string(totalMinutes % 60);
    // From a day on the minutes are dropped: 1499 minutes give "in 1 d".
    if (totalMinutes >= 24 * 60) {
        return hours != "0" ? "in " + days + " d " + hours + " h" : "in " + days + " d";
    }
    if (hours != "0") {
        return mins != "0" ? "in " + hours + " h " + mins + " min" : "in " + hours + " h";
    }
    return "in " + mins + " min";
}

std::string resetsText(std::optional<Instant> resetsAt, Instant now) {
    if (!resetsAt || *resetsAt <= now) {
        return {};
    }
    // Rounded down before untilText sees it, so a reset 59.9 seconds away reads "in < 1 min".
    const auto remaining = std::chrono::floor<std::chrono::seconds>(*resetsAt - now);
    return "resets " + dayAndClockText(*resetsAt, now) + " \u00B7 " + untilText(remaining);
}

std::string runsOutText(std::optional<Instant> projected, Instant now) {
    if (!projected) {
        return {};
    }
    return "runs out " + dayAndClockText(*projected, now);
}

} // namespace tidepool
