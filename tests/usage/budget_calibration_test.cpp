// Learning the budgets from the service's last fractions and the tokens counted behind them.
#include "usage/budget_calibration.h"

#include "system/rfc3339.h"

#include <gtest/gtest.h>

#include <limits>

namespace tidepool {
namespace {

Instant at(const char* text) {
    return *parseRfc3339(text, Fraction::optional);
}

TEST(BudgetCalibration, WhichWindowsTakePartAndOverWhichSpan) {
    const Instant captured = at("2026-06-01T10:00:00Z");
    const Instant resets5h = at("2026-06-01T12:00:00Z"); // began at 07:00
    const Instant resets7d = at("2026-06-05T00:00:00Z"); // began on 29 May
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        RateLimits limits;
        Instant now;
        std::optional<Instant> from5h, from7d;
    } cases[] = {
        {"both",
         {0.30, 0.10, resets5h, resets7d},
         at("2026-06-01T10:30:00Z"),
         at("2026-06-01T07:00:00Z"),
         at("2026-05-29T00:00:00Z")},
        {"stale but within seven days",
         {0.30, 0.10, resets5h, resets7d},
         at("2026-06-08T09:59:59Z"),
         at("2026-06-01T07:00:00Z"),
         at("2026-05-29T00:00:00Z")},
        {"older than seven days",
         {0.30, 0.10, resets5h, resets7d},
         at("2026-06-08T10:00:01Z"),
         std::nullopt,
         std::nullopt},
        {"more than an hour ahead",
         {0.30, 0.10, resets5h, resets7d},
         at("2026-06-01T08:59:59Z"),
         std::nullopt,
         std::nullopt},
        {"below five percent",
         {0.0499, 0.05, resets5h, resets7d},
         captured,
         std::nullopt,
         at("2026-05-29T00:00:00Z")},
        {"no fraction", {nan, 0.0, resets5h, resets7d}, captured, std::nullopt, std::nullopt},
        {"reset missing",
         {0.30, 0.10, std::nullopt, resets7d},
         captured,
         std::nullopt,
         at("2026-05-29T00:00:00Z")},
        {"reset before the capture: an ended window",
         {0.30, 0.10, at("2026-06-01T09:59:00Z"), resets7d},
         captured,
         std::nullopt,
         at("2026-05-29T00:00:00Z")},
        {"reset further off than the window",
         {0.30, 0.10, at("2026-06-01T15:00:01Z"), resets7d},
         captured,
         std::nullopt,
         at("2026-05-29T00:00:00Z")},
    };
    for (const auto& c : cases) {
        const CalibrationSpans spans = calibrationSpans(c.limits, captured, c.now);
        EXPECT_EQ(spans.w5h ? std::optional(spans.w5h->from) : std::nullopt, c.from5h) << c.name;
        EXPECT_EQ(spans.w7d ? std::optional(spans.w7d->from) : std::nullopt, c.from7d) << c.name;
        for (const auto& span : {spans.w5h, spans.w7d}) {
            if (span) {
                EXPECT_EQ(span->to, captured) << c.name;
            }
        }
    }
}

TEST(BudgetCalibration, BudgetIsTheTokensOverTheFraction) {
    const CalibrationSpan span{at("2026-06-01T07:00:00Z"), at("2026-06-01T10:00:00Z"), 0.25};
    EXPECT_EQ(calibratedBudget(span, 5'000'000), 20'000'000.0);
    const auto overBudget = calibratedBudget({span.from, span.to, 1.05}, 21'000'000);
    ASSERT_TRUE(overBudget.has_value());
    EXPECT_DOUBLE_EQ(*overBudget, 20'000'000.0);
    EXPECT_EQ(calibratedBudget(span, 0), std::nullopt);
    EXPECT_EQ(calibratedBudget(span, -1), std::nullopt);
}

} // namespace
} // namespace tidepool
