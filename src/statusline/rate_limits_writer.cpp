// The rate-limit cache as the status line writes it: the figures it read, in one form, stamped.
#include "statusline/rate_limits_writer.h"

#include "system/atomic_file.h"
#include "system/json_writer.h"
#include "system/rfc3339.h"

#include <chrono>
#include <cmath>

namespace tidepool {

namespace {

// Whole seconds as an integer, as the service writes them; a finer instant as a fraction.
void writeUnixSeconds(JsonWriter& writer, Instant instant) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(instant.time_since_epoch()).count();
    if (micros % 1'000'000 == 0) {
        writer.value(static_cast<int64_t>(micros / 1'000'000));
    } else {
        writer.value(static_cast<double>(micros) / 1e6);
    }
}

void writeWindow(JsonWriter& writer, const char* name, const std::optional<double>& percent,
                 const std::optional<Instant>& resetsAt) {
    const bool finitePercent = percent && std::isfinite(*percent);
    if (!finitePercent && !resetsAt) {
        return;
    }
    writer.key(name).beginObject();
    if (finitePercent) {
        writer.key("used_percentage").value(*percent);
    }
    if (resetsAt) {
        writer.key("resets_at");
        writeUnixSeconds(writer, *resetsAt);
    }
    writer.endObject();
}

} // namespace

std::string rateLimitsCacheText(const RateLimitFigures& figures, Instant capturedAt) {
    JsonWriter writer;
    writer.beginObject()
        .key("captured_at")
        .value(formatRfc3339LocalMillis(capturedAt))
        .key("rate_limits")
        .beginObject();
    writeWindow(writer, "five_hour", figures.percent5h, figures.resets5h);
    writeWindow(writer, "seven_day", figures.percent7d, figures.resets7d);
    writer.endObject().endObject();
    return writer.text() + "\n";
}

bool writeRateLimitsCache(const std::string& claudeDir, const std::string& cachePath,
                          std::string_view text) {
    return ensurePrivateDirectory(claudeDir) && replaceFileAtomically(cachePath, text);
}

} // namespace tidepool
