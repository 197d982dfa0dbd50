// The budgets the local estimate divides by, learnt from a rate-limit cache the service wrote.
#pragma once

#include "system/instant.h"
#include "usage/rate_limits_cache.h"
#include "usage/window_budgets.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace tidepool {

// A cache older than this tells nothing about the budgets any more.
constexpr double CALIBRATION_MAX_AGE_SEC = std::chrono::duration<double>(WINDOW_7D_LENGTH).count();
// Below this fraction the service's whole percents are too coarse to divide by.
constexpr double CALIBRATION_MIN_FRACTION = 0.05;
// A learnt budget further than this factor from the default one is taken for a mismatch of the
// service's figure and the local transcripts (usage from elsewhere, a figure out of range).
constexpr double CALIBRATION_BUDGET_FACTOR = 10.0;
// Fewer tokens than these in a span are too few for the service's whole percents to say much.
constexpr int64_t CALIBRATION_MIN_TOKENS_5H = 1'000'000;
constexpr int64_t CALIBRATION_MIN_TOKENS_7D = 5'000'000;

// The span of one service window whose tokens the fraction was reported for: from the window's
// start (its reset less its length) to the capture.
struct CalibrationSpan {
    Instant from;
    Instant to;
    double fraction = 0.0;
    double defaultBudget = 0.0; // the window's budget when nothing is learnt
    int64_t minTokens = 0;      // the span must count more than these
};

struct CalibrationSpans {
    std::optional<CalibrationSpan> w5h, w7d;
};

// The spans to count for a cache captured at `capturedAt`, read at `now`. A window takes part
// when its reset is known and lies after the capture, its start before the capture, and its
// fraction is at least CALIBRATION_MIN_FRACTION; none does when the cache is older than
// CALIBRATION_MAX_AGE_SEC or more than RATE_CACHE_MAX_AGE_SEC ahead of `now`.
CalibrationSpans calibrationSpans(const RateLimits& limits, Instant capturedAt, Instant now);

// The budget that `tokens` counted over a span reported as `fraction` imply; absent unless the
// span counted more than its `minTokens` and the budget lies within CALIBRATION_BUDGET_FACTOR
// of its `defaultBudget` either way.
std::optional<double> calibratedBudget(const CalibrationSpan& span, int64_t tokens);

} // namespace tidepool
