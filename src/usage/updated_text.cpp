// The update line from the snapshot's time and source.
#include "usage/updated_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace tidepool {

std::string updatedText(Instant updatedAt, bool isAPISource, bool calibrated, int64_t machines,
                        const std::vector<std::string>& leftOut) {
    // Rounds down before the epoch too: half a second before it gives −1, where a plain cast would
    // give 0.
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(updatedAt.time_since_epoch()).count());
    // glibc's localtime_r reads TZ only once unless told again.
    tzset();
    std::tm local{};
    char clock[16] = "00:00:00";
    // When the conversion fails, the clock keeps its initial 00:00:00, so the line still has its
    // usual shape.
    if (localtime_r(&seconds, &local) != nullptr) {
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                      local.tm_sec);
    }
    // The API source wins: `calibrated` matters only when `isAPISource` is false.
    std::string text = std::string(clock) + (isAPISource  ? "  \u00B7  API"
                                             : calibrated ? "  \u00B7  local \u00B7 calibrated"
                                                          : "  \u00B7  local");
    if (machines > 1) {
        text += "  \u00B7  " + std::to_string(machines) + " machines";
    }
    for (std::string_view folder : leftOut) {
        // Trailing slashes go first, or the part after the last slash would be empty: "/mnt/box//"
        // becomes "/mnt/box" and gives "box". Only the view shrinks; the caller's string stays as
        // it was.
        while (folder.size() > 1 && folder.ends_with('/')) {
            folder.remove_suffix(1);
        }
        const size_t slash = folder.rfind('/');
        text += "  \u00B7  " +
                std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1)) +
                " left out";
    }
    return text;
}

} // namespace tidepool
