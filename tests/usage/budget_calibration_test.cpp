// Learning the budgets from the service's last fractions and the tokens counted behind them.
#include "usage/budget_calibration.h"

#include "system/rfc3339.h"

#include <gtest/gtest.h>

#include <limits>

namespace tidepool {
namespace {

// Checks the two steps of learning a budget: calibrationSpans picks the windows fit for it and the
// time span to count, and calibratedBudget turns a span and its token count into a budget or
// nothing. The tables sit close to each limit, so a moved threshold shows up as a named case. The
// helper dereferences the parse result unchecked, so its text must be a valid RFC 3339 time.
Instant at(const char* text) {
    return *parseRfc3339(text, Fraction::optional);
}

TEST(BudgetCalibration, WhichWindowsTakePartAndOverWhichSpan) {
    const Instant captured = at("2026-06-01T10:00:00Z");
    const Instant resets5h = at("2026-06-01T12:00:00Z"); // began at 07:00
    const Instant resets7d = at("2026-06-05T00:00:00Z"); // began on 29 May
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A span starts at the reset minus the window's length, so 12:00 less five hours gives 07:00.
    // The age limits apply to both windows, while a low fraction or a bad reset drops just its
    // own: 0.0499 fails and 0.05 passes. A reset at 15:00:01 is five hours and one second after
    // the capture, longer than the window can last.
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
        // Reducing each span to its optional start lets a missing span compare equal to nullopt
        // without being dereferenced.
        EXPECT_EQ(spans.w5h ? std::optional(spans.w5h->from) : std::nullopt, c.from5h) << c.name;
        EXPECT_EQ(spans.w7d ? std::optional(spans.w7d->from) : std::nullopt, c.from7d) << c.name;
        for (const auto& span : {spans.w5h, spans.w7d}) {
            if (span) {
                EXPECT_EQ(span->to, captured) << c.name;
            }
        }
    }
}

TEST(BudgetCalibration, ALearntBudgetCountsOnlyWhenPlausible) {
    const Instant captured = at("2026-06-01T10:00:00Z");
    // These inputs pass the span checks for both windows, so the spans can serve as templates
    // below; the fraction of 0.5 is replaced in each case.
    const CalibrationSpans spans = calibrationSpans(
        {0.5, 0.5, at("2026-06-01T12:00:00Z"), at("2026-06-05T00:00:00Z")}, captured, captured);
    ASSERT_TRUE(spans.w5h && spans.w7d);
    const std::optional<double> none;
    // The budget is tokens divided by fraction: 5,000,000 / 0.25 = 20 million. It must lie between
    // a tenth and ten times the window's default, both ends included, which is 4.4 to 440 million
    // for five hours. For seven days, 10,000,000 / 0.5 = 20 million is refused and 110,000,000 /
    // 0.05 = 2.2 billion is still accepted. The token count must also exceed one million, or five
    // million for seven days.
    const struct {
        const char* name;
        bool fiveHour;
        double fraction;
        int64_t tokens;
        std::optional<double> budget;
    } cases[] = {
        {"tokens over the fraction", true, 0.25, 5'000'000, 20e6},
        {"over the budget", true, 1.05, 21'000'000, 20e6},
        // Usage from the web leaves no transcripts: 10 tokens behind 5 %.
        {"a handful of tokens", true, 0.05, 10, none},
        {"a figure far out of range", true, 9.99, 1000, none},
        {"no tokens", true, 0.25, 0, none},
        {"negative tokens", true, 0.25, -1, none},
        {"one million tokens are too few", true, 0.2, 1'000'000, none},
        {"one more counts", true, 0.2, 1'000'001, 5'000'005.0},
        {"a tenth of the default budget", true, 1.0, 4'400'000, 4.4e6},
        {"less than a tenth", true, 1.0, 4'399'999, none},
        {"ten times the default budget", true, 0.05, 22'000'000, 440e6},
        {"more than ten times", true, 0.05, 22'000'001, none},
        {"seven days: five million are too few", false, 0.1, 5'000'000, none},
        {"seven days: one more counts", false, 0.1, 5'000'001, 50'000'010.0},
        {"seven days: less than a tenth", false, 0.5, 10'000'000, none},
        {"seven days: ten times", false, 0.05, 110'000'000, 2.2e9},
    };
    for (const auto& c : cases) {
        // The span is copied so that the templates stay unchanged. It is also the one argument
        // that tells calibratedBudget which window's limits apply.
        CalibrationSpan span = c.fiveHour ? *spans.w5h : *spans.w7d;
        span.fraction = c.fraction;
        const std::optional<double> budget = calibratedBudget(span, c.tokens);
        // Stopping on a mismatch here keeps the dereference of c.budget below from reaching an
        // empty optional.
        ASSERT_EQ(budget.has_value(), c.budget.has_value()) << c.name;
        if (budget) {
            EXPECT_DOUBLE_EQ(*budget, *c.budget) << c.name;
        }
    }
}

} // namespace
} // namespace tidepool
