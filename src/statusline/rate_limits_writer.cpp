// The rate-limit cache as the status line writes it: the service's object kept verbatim, stamped.
#include "statusline/rate_limits_writer.h"

#include "system/atomic_file.h"
#include "system/json_writer.h"
#include "system/rfc3339.h"

namespace tidepool {

std::string rateLimitsCacheText(std::string_view rateLimitsJson, Instant capturedAt) {
    JsonWriter writer;
    writer.beginObject()
        .key("captured_at")
        .value(formatRfc3339LocalMillis(capturedAt))
        .key("rate_limits")
        .raw(rateLimitsJson)
        .endObject();
    return writer.text() + "\n";
}

bool writeRateLimitsCache(const std::string& claudeDir, const std::string& cachePath,
                          std::string_view text) {
    return ensurePrivateDirectory(claudeDir) && replaceFileAtomically(cachePath, text);
}

} // namespace tidepool
