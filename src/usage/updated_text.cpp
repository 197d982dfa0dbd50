// The update line from the snapshot's time and source.
#include "usage/updated_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tidepool {

std::string updatedText(Instant updatedAt, bool isAPISource, bool calibrated, int64_t machines) {
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(updatedAt.time_since_epoch()).count());
    // glibc's localtime_r reads TZ only once unless told again.
    tzset();
    std::tm local{};
    char clock[16] = "00:00:00";
    if (localtime_r(&seconds, &local) != nullptr) {
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                      local.tm_sec);
    }
    std::string text = std::string(clock) + (isAPISource  ? "  \u00B7  API"
                                             : calibrated ? "  \u00B7  local \u00B7 calibrated"
                                                          : "  \u00B7  local");
    if (machines > 1) {
        text += "  \u00B7  " + std::to_string(machines) + " machines";
    }
    return text;
}

} // namespace tidepool
