// Learns each window's budget from the service's last reported fraction and the tokens behind it.
#include "usage/budget_calibration.h"

#include "usage/pace.h"

namespace tidepool {

namespace {

std::optional<CalibrationSpan> spanOf(double fraction, const std::optional<Instant>& resets,
                                      std::chrono::seconds length, Instant capturedAt) {
    // NaN fails this test as well.
    if (!resets || !(fraction >= CALIBRATION_MIN_FRACTION)) {
        return std::nullopt;
    }
    const Instant start = *resets - length;
    // A reset before the capture means the figure was of a window that had ended.
    if (*resets <= capturedAt || start > capturedAt) {
        return std::nullopt;
    }
    return CalibrationSpan{start, capturedAt, fraction};
}

} // namespace

CalibrationSpans calibrationSpans(const RateLimits& limits, Instant capturedAt, Instant now) {
    const double age = secondsBetween(now, capturedAt);
    if (age > CALIBRATION_MAX_AGE_SEC || age < -RATE_CACHE_MAX_AGE_SEC) {
        return {};
    }
    return {spanOf(limits.p5h, limits.resets5h, WINDOW_5H_LENGTH, capturedAt),
            spanOf(limits.p7d, limits.resets7d, WINDOW_7D_LENGTH, capturedAt)};
}

std::optional<double> calibratedBudget(const CalibrationSpan& span, int64_t tokens) {
    if (tokens <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(tokens) / span.fraction;
}

} // namespace tidepool
