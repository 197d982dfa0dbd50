// What the status-line input parser takes from Claude Code's object, and what it refuses.
#include "statusline/status_line_input.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Figures are compared with EXPECT_EQ on optional doubles, so they must match to the last bit. The
// expected values are therefore written as the division by 100 that the parser has to amount to:
// 7.5 gives 7.5 / 100.0. Where a row has a plain decimal, as 0.1 for 10, the correctly rounded
// quotient is that same double.
TEST(ParseStatusLineInput, TakesTheFigures) {
    // Takes whole seconds since the epoch. The row with 1767225600000 expects the same instant as
    // those with 1767225600, so a reset given in milliseconds has to be scaled down by 1000.
    const auto unix = [](int64_t seconds) { return Instant(std::chrono::seconds(seconds)); };
    const std::optional<Instant> none;
    // A member that is missing or of the wrong type costs that one figure and leaves the other.
    // Values over 100 are kept as they are, 150 becoming 1.5, up to and including 1000, which
    // becomes 10.0. With repeated keys the first one stands alone and nothing is merged: the
    // second rate_limits holds a seven_day of 1, yet fraction7d is expected to be empty.
    const struct {
        const char* name;
        const char* input;
        std::optional<double> fraction5h;
        std::optional<double> fraction7d;
        // The five-hour reset is the one compared here. The seven-day reset given as a date string
        // in the first row must just not cost the figure beside it.
        std::optional<Instant> resets5h;
    } cases[] = {
        {"subscriber with both figures",
         R"({"session_id":"s","model":{"id":"m"},"rate_limits":{"five_hour":{"used_percentage":42,)"
         R"("resets_at":1767225600},"seven_day":{"used_percentage":7.5,"resets_at":"2026-01-03"}}})",
         42.0 / 100.0, 7.5 / 100.0, unix(1767225600)},
        {"number text, spacing and nested members",
         "{\"rate_limits\" :\n {\"five_hour\": {\"used_percentage\": 42.50e0 , \"x\": [1, "
         "{\"y\": \"a\\\"b\\u00e9\"}]}, \"resets_at\": null }\n , \"cwd\": \"/w\"}",
         42.5 / 100.0, std::nullopt, none},
        {"only the seven-day figure", R"({"rate_limits":{"seven_day":{"used_percentage":0}}})",
         std::nullopt, 0.0, none},
        {"a figure given as a string is absent, the other kept",
         R"({"rate_limits":{"five_hour":{"used_percentage":"42"},"seven_day":{"used_percentage":7}}})",
         std::nullopt, 7.0 / 100.0, none},
        {"beyond a double is absent",
         R"({"rate_limits":{"five_hour":{"used_percentage":1e400},"seven_day":{"used_percentage":5}}})",
         std::nullopt, 5.0 / 100.0, none},
        {"over the limit passes unclamped",
         R"({"rate_limits":{"five_hour":{"used_percentage":150}}})", 150.0 / 100.0, std::nullopt,
         none},
        {"extra usage up to ten times the limit is a percentage",
         R"({"rate_limits":{"five_hour":{"used_percentage":105},"seven_day":{"used_percentage":1000}}})",
         105.0 / 100.0, 1000.0 / 100.0, none},
        {"first of repeated keys counts",
         R"({"rate_limits":{"five_hour":{"used_percentage":10,"resets_at":1767225600},)"
         R"("five_hour":{"used_percentage":90}},"rate_limits":{"seven_day":{"used_percentage":1}}})",
         0.1, std::nullopt, unix(1767225600)},
        {"a reset in milliseconds",
         R"({"rate_limits":{"five_hour":{"used_percentage":10,"resets_at":1767225600000}}})", 0.1,
         std::nullopt, unix(1767225600)},
        {"escaped key", R"({"rate\u005flimits":{"five\u005fhour":{"used_percentage":3}}})", 0.03,
         std::nullopt, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto limits = parseStatusLineInput(c.input);
        // The lines below dereference the result, so an empty one has to end the test here.
        ASSERT_TRUE(limits.has_value());
        EXPECT_EQ(limits->fraction5h, c.fraction5h);
        EXPECT_EQ(limits->fraction7d, c.fraction7d);
        EXPECT_EQ(limits->figures.resets5h, c.resets5h);
    }
}

// The result is empty as a whole when no figure is left, and also when a number lies outside 0 to
// 1000, even beside a good figure: -5 for five_hour discards the 7 for seven_day. That is stricter
// than for a figure given as a string, which is merely absent. The text must also be valid JSON to
// its last byte, so a bad literal or trailing text after a complete rate_limits still refuses it.
TEST(ParseStatusLineInput, RefusesInputWithoutUsableLimits) {
    // In the row with invalid UTF-8, C3 opens a two-byte sequence whose second byte must lie in 80
    // to BF, and 28 does not. The fault sits in cwd, which the parser has no other use for.
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"API-key user: no rate_limits", R"({"session_id":"s","cost":{"total_cost_usd":0.1}})"},
        {"rate_limits null", R"({"rate_limits":null})"},
        {"rate_limits an array", R"({"rate_limits":[{"five_hour":{"used_percentage":4}}]})"},
        {"rate_limits empty", R"({"rate_limits":{}})"},
        {"limits without used_percentage", R"({"rate_limits":{"five_hour":{"resets_at":1}}})"},
        {"limits not objects", R"({"rate_limits":{"five_hour":42,"seven_day":[7]}})"},
        {"both figures strings",
         R"({"rate_limits":{"five_hour":{"used_percentage":"4"},"seven_day":{"used_percentage":"7"}}})"},
        {"first used_percentage not a number",
         R"({"rate_limits":{"five_hour":{"used_percentage":"4","used_percentage":4}}})"},
        {"first rate_limits not an object",
         R"({"rate_limits":0,"rate_limits":{"five_hour":{"used_percentage":4}}})"},
        {"cut short", R"({"rate_limits":{"five_hour":{"used_percentage":42)"},
        {"invalid outside the limits",
         R"({"rate_limits":{"five_hour":{"used_percentage":42}},"cwd":nul})"},
        {"trailing text", R"({"rate_limits":{"five_hour":{"used_percentage":42}}} x)"},
        {"top level an array", R"([{"rate_limits":{"five_hour":{"used_percentage":42}}}])"},
        {"invalid UTF-8",
         "{\"rate_limits\":{\"five_hour\":{\"used_percentage\":42}},\"cwd\":\"\xC3\x28\"}"},
        {"a reset time in place of the figure",
         R"({"rate_limits":{"five_hour":{"used_percentage":1798221795},)"
         R"("seven_day":{"used_percentage":8}}})"},
        {"above ten times the limit", R"({"rate_limits":{"five_hour":{"used_percentage":42},)"
                                      R"("seven_day":{"used_percentage":1000.001}}})"},
        {"below zero", R"({"rate_limits":{"seven_day":{"used_percentage":-0.001}}})"},
        {"below zero beside a good figure",
         R"({"rate_limits":{"five_hour":{"used_percentage":-5},"seven_day":{"used_percentage":7}}})"},
        {"empty", ""},
        {"not JSON", "hello"},
    };
    for (const auto& c : cases) {
        // A failed row does not stop the loop, so one run reports the name of each input that was
        // wrongly accepted.
        EXPECT_FALSE(parseStatusLineInput(c.input).has_value()) << c.name;
    }
}

} // namespace
} // namespace tidepool
