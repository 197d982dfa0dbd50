// Learns each window's budget from the service's last reported fraction and the tokens behind it.
#include "usage/budget_calibration.h"

#include "usage/pace.h"
#include "usage/window_budgets.h"

namespace tidepool {

namespace {

struct WindowRule {
    std::chrono::seconds length;
    double defaultBudget;
    int64_t minTokens;
};

constexpr WindowRule RULE_5H{WINDOW_5H_LENGTH, LIMIT_5H, CALIBRATION_MIN_TOKENS_5H};
constexpr WindowRule RULE_7D{WINDOW_7D_LENGTH, LIMIT_7D, CALIBRATION_MIN_TOKENS_7D};

std::optional<CalibrationSpan> spanOf(double fraction, const std::optional<Instant>& resets,
                                      const WindowRule& rule, Instant capturedAt) {
    // NaN fails this test as well.
    if (!resets || !(fraction >= CALIBRATION_MIN_FRACTION)) {
        return std::nullopt;
    }
    const Instant start = *resets - rule.length;
    // A reset before the capture means the figure was of a window that had ended.
    if (*resets <= capturedAt || start > capturedAt) {
        return std::nullopt;
    }
    return CalibrationSpan{start, capturedAt, fraction, rule.defaultBudget, rule.minTokens};
}

} // namespace

CalibrationSpans calibrationSpans(const RateLimits& limits, Instant capturedAt, Instant now) {
    const double age = secondsBetween(now, capturedAt);
    if (age > CALIBRATION_MAX_AGE_SEC || age < -RATE_CACHE_MAX_AGE_SEC) {
        return {};
    }
    return {spanOf(limits.fraction5h, limits.resets5h, RULE_5H, capturedAt),
            spanOf(limits.fraction7d, limits.resets7d, RULE_7D, capturedAt)};
}

std::optional<double> calibratedBudget(const CalibrationSpan& span, int64_t tokens) {
    if (tokens <= span.minTokens || !(span.fraction > 0.0)) {
        return std::nullopt;
    }
    const double budget = static_cast<double>(tokens) / span.fraction;
    if (!(budget >= span.defaultBudget / CALIBRATION_BUDGET_FACTOR &&
          budget <= span.defaultBudget * CALIBRATION_BUDGET_FACTOR)) {
        return std::nullopt;
    }
    return budget;
}

} // namespace tidepool
