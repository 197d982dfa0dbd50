// Reading the used fractions and reset times of a `rate_limits` object.
#include "usage/rate_limit_figures.h"

#include "system/rfc3339.h"

#include <cmath>
#include <string_view>

namespace tidepool {

namespace {

using simdjson::ondemand::json_type;
using simdjson::ondemand::object;

// 10000-01-01T00:00:00Z in Unix seconds: the first instant past the range a reset may take.
constexpr double RESET_LIMIT_SECONDS = 253402300800.0;

// One window's two figures; either can be absent while the other is present.
struct WindowFigures {
    std::optional<double> percent;
    std::optional<Instant> resetsAt;
};

// A simdjson error code tests true on failure, so the chain stops at the first step that fails. A
// quoted "42" is turned down by its type.
std::optional<double> usedPercent(simdjson::ondemand::value value) {
    json_type type;
    double percent = 0.0;
    if (value.type().get(type) || type != json_type::number || value.get_double().get(percent)) {
        return std::nullopt;
    }
    return percent;
}

std::optional<Instant> fromUnixSeconds(double seconds) {
    // This test comes before the integer casts below, which are undefined for NaN or a value too
    // large for int64_t.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds >= RESET_LIMIT_SECONDS) {
        return std::nullopt;
    }
    // The whole seconds and the fraction apart, so the fraction's bits are not lost to the sum.
    const double whole = std::floor(seconds);
    // For 1700000000.25 the whole part is 1700000000 and the remainder gives 250000 microseconds.
    const auto micros = static_cast<int64_t>(std::trunc((seconds - whole) * 1e6));
    return Instant(std::chrono::seconds(static_cast<int64_t>(whole))) +
           std::chrono::microseconds(micros);
}

std::optional<Instant> resetInstant(simdjson::ondemand::value value) {
    json_type type;
    if (value.type().get(type)) {
        return std::nullopt;
    }
    if (type == json_type::number) {
        double seconds = 0.0;
        if (value.get_double().get(seconds)) {
            return std::nullopt;
        }
        // 1700000000000 reaches the threshold and becomes 1700000000 seconds, while 1700000000 is
        // taken as it stands. The range check follows the division, so it applies to seconds in
        // both cases.
        return fromUnixSeconds(seconds >= RESET_MILLISECONDS_FROM ? seconds / 1000.0 : seconds);
    }
    std::string_view text;
    if (type != json_type::string || value.get_string().get(text)) {
        return std::nullopt;
    }
    const auto instant = parseRfc3339(text, Fraction::optional);
    // Strings before 1970 are refused just as negative numbers are.
    if (!instant || *instant < Instant{}) {
        return std::nullopt;
    }
    return instant;
}

// Walks the object once, so the members may come in either order. An unreadable key ends the walk
// but keeps the figures found before it.
WindowFigures windowFigures(simdjson::ondemand::value limit) {
    WindowFigures figures;
    object limitObject;
    if (limit.get_object().get(limitObject)) {
        return figures;
    }
    bool seenUsed = false;
    bool seenResets = false;
    for (auto field : limitObject) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return figures;
        }
        if (key == "used_percentage" && !seenUsed) {
            // Set before the value is read, so a first member with an unusable value still shuts
            // out a later duplicate: "x" followed by 42 leaves the percentage absent.
            seenUsed = true;
            figures.percent = usedPercent(field.value());
        } else if (key == "resets_at" && !seenResets) {
            seenResets = true;
            figures.resetsAt = resetInstant(field.value());
        }
    }
    return figures;
}

} // namespace

// Picks out the two windows in one pass and leaves their members to windowFigures. Percentages are
// passed on without a range check; isPlausiblePercent is a separate call for the caller.
RateLimitFigures readRateLimitFigures(simdjson::ondemand::value rateLimits) {
    RateLimitFigures figures;
    object limits;
    if (rateLimits.get_object().get(limits)) {
        return figures;
    }
    bool seenFive = false;
    bool seenSeven = false;
    for (auto field : limits) {
        std::string_view key;
        if (field.unescaped_key().get(key)) {
            return figures;
        }
        if (key == "five_hour" && !seenFive) {
            seenFive = true;
            const WindowFigures window = windowFigures(field.value());
            figures.percent5h = window.percent;
            figures.resets5h = window.resetsAt;
        } else if (key == "seven_day" && !seenSeven) {
            seenSeven = true;
            const WindowFigures window = windowFigures(field.value());
            figures.percent7d = window.percent;
            figures.resets7d = window.resetsAt;
        }
    }
    return figures;
}

// Both ends are included, so 0 and 1000 pass. NaN fails both comparisons and gives false.
bool isPlausiblePercent(double percent) {
    return percent >= PLAUSIBLE_PERCENT_MIN && percent <= PLAUSIBLE_PERCENT_MAX;
}

} // namespace tidepool
