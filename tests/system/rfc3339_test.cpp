// The strict RFC 3339 reader and the UTC writer.
#include "system/rfc3339.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Reads and writes RFC 3339 times as microseconds since the epoch and checks both directions
// against each other. This helper dereferences the optional without a look, so callers must first
// make sure that it holds a value.
int64_t micros(std::optional<Instant> instant) {
    return instant->time_since_epoch().count();
}

TEST(ParseRfc3339, AcceptsTheInternetDateTimeForms) {
    // Four rows name the same instant: 11:30 at +02:00 and 04:00 at -05:30 are both 09:30 UTC, and
    // lower-case t and z count too. Digits past the sixth are dropped, not rounded: .3456789 gives
    // 345678.
    const struct {
        const char* text;
        int64_t micros;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2025-06-01T09:30:12.345Z", 1748770212345000},
        {"2025-06-01T11:30:12.345+02:00", 1748770212345000},
        {"2025-06-01T04:00:12.345-05:30", 1748770212345000},
        {"2025-06-01t09:30:12.345z", 1748770212345000},
        {"2025-06-01T09:30:12.3456789Z", 1748770212345678},
        {"2024-02-29T00:00:00Z", 1709164800000000},
        {"1969-12-31T23:59:59.5Z", -500000},
        {"0000-01-01T00:00:00Z", -62167219200000000},
        {"9999-12-31T23:59:59Z", 253402300799000000},
    };
    for (const auto& c : cases) {
        const auto parsed = parseRfc3339(c.text, Fraction::optional);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(micros(parsed), c.micros) << c.text;
    }
}

TEST(ParseRfc3339, RejectsEverythingElse) {
    // Dates must exist in the calendar (2025 has no 29 February), an offset needs hours, colon and
    // minutes, and nothing may stand before or after the text.
    const char* cases[] = {
        "2025-06-01T09:30:12",       "2025-06-01T09:30:12.345",
        "2025-06-01 09:30:12Z",      "2025-06-01T09:30Z",
        "2025-6-01T09:30:12Z",       "2025-06-01T09:30:12.Z",
        "2025-06-01T09:30:12+0200",  "2025-06-01T09:30:12+02",
        "2025-06-01T24:00:00Z",      "2025-02-29T00:00:00Z",
        "2025-13-01T00:00:00Z",      "2025-06-31T00:00:00Z",
        "2025-06-01T09:30:12Z ",     " 2025-06-01T09:30:12Z",
        "2025-06-01T09:30:12+24:00", "",
        "2025-06-01T09:60:00Z",      "2025-06-01T09:30:12.345ZZ",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(parseRfc3339(text, Fraction::optional).has_value()) << '"' << text << '"';
    }
}

TEST(ParseRfc3339, FractionRules) {
    EXPECT_TRUE(parseRfc3339("2025-06-01T09:30:12.1Z", Fraction::required));
    EXPECT_FALSE(parseRfc3339("2025-06-01T09:30:12Z", Fraction::required));
    EXPECT_TRUE(parseRfc3339("2025-06-01T09:30:12Z", Fraction::forbidden));
    EXPECT_FALSE(parseRfc3339("2025-06-01T09:30:12.1Z", Fraction::forbidden));
}

TEST(FormatRfc3339, UtcWithMillisecondsRoundedDown) {
    EXPECT_EQ(formatRfc3339UtcMillis(Instant(std::chrono::microseconds(1748770212345999))),
              "2025-06-01T09:30:12.345Z");
    // Rounding goes down, not toward zero: -1 microsecond belongs to the last millisecond of 1969.
    EXPECT_EQ(formatRfc3339UtcMillis(Instant(std::chrono::microseconds(-1))),
              "1969-12-31T23:59:59.999Z");
    const Instant now = currentInstant();
    const auto back = parseRfc3339(formatRfc3339UtcMillis(now), Fraction::required);
    ASSERT_TRUE(back);
    // Integer division cuts off the microseconds below a millisecond; it equals rounding down
    // because the current time is after 1970.
    EXPECT_EQ(micros(back), now.time_since_epoch().count() / 1000 * 1000);
}

} // namespace
} // namespace tidepool
