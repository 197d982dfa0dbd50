// The rate-limit cache reader: freshness, accepted time forms and the figures it yields.
#include "support/env_setting.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "system/rfc3339.h"
#include "usage/rate_limit_figures.h"
#include "usage/rate_limits_cache.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <simdjson.h>

namespace tidepool {
namespace {

using test::secondsBefore;
using test::stamp;

// Builds cache texts around a fixed instant, reads them back and checks which ones yield figures
// and what those figures are. The helper `cache` writes the JSON; `parse` sends it through
// parseCachedRateLimits and then isCurrentFigure, and gives an empty result if either refuses.
// `figuresOf` leaves out the surrounding object and calls readRateLimitFigures directly, so that
// reset instants and raw percentages can be compared. The last two tests go through real files
// with readCachedRateLimits. Times without an offset also depend on TZ, so the tests that use them
// set it.
const Instant now = *parseRfc3339("2026-06-01T12:00:00Z", Fraction::forbidden);

// The figures a snapshot at `at` takes from a cache holding `json`, as it reads them: a usable
// cache that holds the current figure.
std::optional<RateLimits> parse(const std::string& json, Instant at = now) {
    // simdjson may read a few bytes past the end of its input, so the text is first copied into a
    // buffer with that padding.
    const simdjson::padded_string padded(json);
    const std::optional<CachedRateLimits> read =
        parseCachedRateLimits(padded.data(), padded.size());
    // Unusable and not current look the same to the callers; a test that must tell them apart has
    // to call the two functions itself.
    if (!read || !isCurrentFigure(*read, at)) {
        return std::nullopt;
    }
    return read->limits;
}

std::string cache(const std::string& capturedAt, const std::string& rateLimits) {
    // An empty `rateLimits` leaves the member out altogether. Both arguments are pasted in
    // unescaped, so they must already be valid inside JSON unless a test wants them not to be.
    return R"({"captured_at":")" + capturedAt + "\"" +
           (rateLimits.empty() ? "" : R"(,"rate_limits":)" + rateLimits) + "}";
}

const std::string figures42 =
    R"({"five_hour":{"used_percentage":42},"seven_day":{"used_percentage":7.5}})";

TEST(RateLimitsCache, FreshnessIsLessThanAnHourOldAndAtMostAnHourAhead) {
    // The two bounds differ: an age of exactly 3600 seconds is already stale, while a capture
    // exactly 3600 seconds ahead still counts. The neighbours one microsecond away work only
    // because stamps carry six fraction digits.
    const struct {
        double ageSeconds;
        bool fresh;
    } cases[] = {
        {3599, true},
        {3599.999999, true},
        {3600, false},
        {3601, false},
        {86400, false},
        {0, true},
        {-1, true},
        {-3599.999999, true},
        {-3600, true},
        {-3600.000001, false},
        {-3601, false},
        {-86400, false},
        {-86400 * 365.0, false},
    };
    for (const auto& c : cases) {
        const auto limits = parse(cache(stamp(secondsBefore(now, c.ageSeconds)), figures42));
        ASSERT_EQ(limits.has_value(), c.fresh) << c.ageSeconds;
        if (limits) {
            EXPECT_DOUBLE_EQ(limits->fraction5h, 0.42);
            EXPECT_DOUBLE_EQ(limits->fraction7d, 0.075);
        }
    }
}

TEST(RateLimitsCache, FiguresAreThePercentagesOverAHundred) {
    const std::string at = stamp(secondsBefore(now, 10));
    const struct {
        std::string rateLimits;
        double fraction5h;
        double fraction7d;
    } cases[] = {
        {"", 0.0, 0.0},
        {figures42, 0.42, 0.075},
        {R"({"five_hour":{"used_percentage":100},"seven_day":{"used_percentage":0}})", 1.0, 0.0},
        {R"({"five_hour":{"used_percentage":150},"seven_day":{"used_percentage":1000}})", 1.5,
         10.0},
        {R"({"five_hour":{"used_percentage":"42"},"seven_day":{"used_percentage":7.5}})", 0.0,
         0.075},
        {R"({"five_hour":42,"seven_day":{"used_percentage":null}})", 0.0, 0.0},
        {R"({"seven_day":{"used_percentage":12,"resets_at":"x"}})", 0.0, 0.12},
        {R"([1,2])", 0.0, 0.0},
        {R"("text")", 0.0, 0.0},
        {R"({"five_hour":{"used_percentage":1e400},"seven_day":{"used_percentage":1}})", 0.0, 0.01},
        {R"({"five_hour":{"used_percentage":1},"five_hour":{"used_percentage":2}})", 0.01, 0.0},
        {R"({"five_hour":{"used\u005fpercentage":30}})", 0.3, 0.0},
    };
    for (const auto& c : cases) {
        const auto limits = parse(cache(at, c.rateLimits));
        ASSERT_TRUE(limits.has_value()) << c.rateLimits;
        EXPECT_DOUBLE_EQ(limits->fraction5h, c.fraction5h) << c.rateLimits;
        EXPECT_DOUBLE_EQ(limits->fraction7d, c.fraction7d) << c.rateLimits;
    }
}

// The figures of a `rate_limits` text, as both the cache and the status-line input read them.
RateLimitFigures figuresOf(const std::string& rateLimits) {
    // An On-Demand value points into both the text and the parser, so both have to live until the
    // figures have been taken out.
    simdjson::padded_string padded(rateLimits);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc = parser.iterate(padded);
    return readRateLimitFigures(doc.get_value());
}

TEST(RateLimitFigures, ResetInstantsBesideTheFractions) {
    const auto utc = [](const char* text) { return parseRfc3339(text, Fraction::optional); };
    const std::optional<Instant> none;
    // Numbers below 1e12 are seconds and those from 1e12 on are milliseconds: 999999999999 seconds
    // lies beyond the year 9999 and gives none, while 1e12 milliseconds is 1000000000 seconds, in
    // 2001. Digits after the microsecond are cut off, not rounded. Instants before 1970 give none
    // in either form, and a string must be a full RFC 3339 time with an offset.
    const struct {
        std::string resetsAt; // the five-hour window's member, as JSON
        std::optional<Instant> expected;
    } cases[] = {
        {"1780315200", utc("2026-06-01T12:00:00Z")},
        {"1780315200.5", utc("2026-06-01T12:00:00.5Z")},
        {"1780315200.1234567", utc("2026-06-01T12:00:00.123456Z")},
        {"1.7803152e9", utc("2026-06-01T12:00:00Z")},
        {"0", utc("1970-01-01T00:00:00Z")},
        {"253402300799", utc("9999-12-31T23:59:59Z")},
        {"253402300800", none},
        {"999999999999", none},
        {"1e12", utc("2001-09-09T01:46:40Z")},
        {"1780315200000", utc("2026-06-01T12:00:00Z")},
        {"1780315200500", utc("2026-06-01T12:00:00.5Z")},
        {"253402300799000", utc("9999-12-31T23:59:59Z")},
        {"253402300800000", none},
        {"-1", none},
        {"-0.5", none},
        {"1e400", none},
        {R"("2026-06-01T12:00:00Z")", utc("2026-06-01T12:00:00Z")},
        {R"("2026-06-01T14:00:00.123+02:00")", utc("2026-06-01T12:00:00.123Z")},
        {R"("2026-06-01T12:00:00.1234567Z")", utc("2026-06-01T12:00:00.123456Z")},
        {R"("1969-12-31T23:59:59Z")", none},
        {R"("2026-06-01 12:00:00Z")", none},
        {R"("2026-06-01T12:00:00")", none},
        {R"("1780315200")", none},
        {R"("")", none},
        {"null", none},
        {"true", none},
        {"[1780315200]", none},
        {R"({"at":1780315200})", none},
        {R"(1780315200,"resets_at":0)", utc("2026-06-01T12:00:00Z")},
        {R"("soon","resets_at":1780315200)", none},
    };
    for (const auto& c : cases) {
        // The case text is spliced in unquoted, which lets the last two cases add a second
        // "resets_at". The first one decides even when it is unreadable, so "soon" followed by a
        // good number still gives none.
        const std::string rateLimits = R"({"five_hour":{"used_percentage":42,"resets_at":)" +
                                       c.resetsAt + R"(},"seven_day":{"used_percentage":7.5}})";
        const RateLimitFigures figures = figuresOf(rateLimits);
        EXPECT_EQ(figures.resets5h, c.expected) << c.resetsAt;
        // Whatever the five-hour reset holds, the other window and both percentages must come
        // through unchanged. They are still percentages here; the division by a hundred happens
        // later, on the way to RateLimits.
        EXPECT_FALSE(figures.resets7d.has_value()) << c.resetsAt;
        EXPECT_EQ(figures.percent5h, 42) << c.resetsAt;
        EXPECT_EQ(figures.percent7d, 7.5) << c.resetsAt;
    }
}

TEST(RateLimitsCache, AWindowWhoseResetHasPassedMakesTheCacheNotCurrent) {
    const std::string at = stamp(secondsBefore(now, 600));
    // 1780315200 is `now`, so the numbers 1780315199, 1780315200 and 1780315201 lie one second
    // before, at and one second after it. A reset must be strictly later than `now`, and one
    // passed window is enough to drop both figures. An absent or unreadable reset drops nothing.
    const struct {
        const char* name;
        std::string rateLimits;
        bool current;
    } cases[] = {
        {"both resets ahead",
         R"({"five_hour":{"used_percentage":97,"resets_at":1780315201},)"
         R"("seven_day":{"used_percentage":40,"resets_at":"2026-06-05T00:00:00Z"}})",
         true},
        {"no reset known", figures42, true},
        {"an unreadable reset counts as unknown",
         R"({"five_hour":{"used_percentage":97,"resets_at":"soon"}})", true},
        {"five-hour reset a second ago",
         R"({"five_hour":{"used_percentage":97,"resets_at":1780315199},)"
         R"("seven_day":{"used_percentage":40}})",
         false},
        {"five-hour reset right now",
         R"({"five_hour":{"used_percentage":97,"resets_at":1780315200}})", false},
        {"seven-day reset passed, five-hour ahead",
         R"({"five_hour":{"used_percentage":3,"resets_at":1780330000},)"
         R"("seven_day":{"used_percentage":40,"resets_at":"2026-06-01T11:59:59.5Z"}})",
         false},
        {"a reset before the capture",
         R"({"five_hour":{"used_percentage":97,"resets_at":"2026-06-01T11:00:00Z"}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(cache(at, c.rateLimits)).has_value(), c.current);
    }
}

// The status line refuses a percentage outside 0 to 1000; a cache written by hand or by another
// program is held to the same range.
TEST(RateLimitsCache, APercentageOutOfRangeMakesTheCacheNotCurrent) {
    const std::string at = stamp(secondsBefore(now, 60));
    // Both ends belong to the range, and -0 compares equal to 0. The huge values 1e308 and
    // 99999999999999999999999 are still finite doubles, so they are refused as out of range; 1e400
    // in the earlier table is no double at all and counts as a missing figure instead.
    const struct {
        const char* percent;
        bool current;
    } cases[] = {
        {"0", true},    {"1000", true},      {"-0", true},     {"-0.0001", false},
        {"-50", false}, {"1000.001", false}, {"1e308", false}, {"99999999999999999999999", false},
    };
    for (const auto& c : cases) {
        // The window under test stands alone, so a bad percentage in either one must be enough.
        for (const char* window : {"five_hour", "seven_day"}) {
            const std::string rateLimits =
                std::string(R"({")") + window + R"(":{"used_percentage":)" + c.percent + "}}";
            EXPECT_EQ(parse(cache(at, rateLimits)).has_value(), c.current) << rateLimits;
        }
    }
}

TEST(RateLimitsCache, EachWindowHasItsOwnReset) {
    const std::string at = stamp(secondsBefore(now, 10));
    // The second "five_hour" resets in 1970. Were it used, the cache would count as passed and
    // `limits` would be empty; the first one, 60 seconds after `now`, has to win. That window has
    // no percentage, which leaves its fraction at 0 but keeps its reset.
    const auto limits = parse(
        cache(at, R"({"seven_day":{"resets_at":"2026-06-05T00:00:00Z","used_percentage":7.5},)"
                  R"("five_hour":{"resets_at":1780315260},"five_hour":{"resets_at":0}})"));
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->resets5h, parseRfc3339("2026-06-01T12:01:00Z", Fraction::optional));
    EXPECT_EQ(limits->resets7d, parseRfc3339("2026-06-05T00:00:00Z", Fraction::optional));
    EXPECT_EQ(limits->fraction5h, 0.0);
    EXPECT_DOUBLE_EQ(limits->fraction7d, 0.075);

    // A stale cache yields no reset either.
    EXPECT_FALSE(
        parse(cache(stamp(secondsBefore(now, 3600)), R"({"five_hour":{"resets_at":1780315260}})"))
            .has_value());
}

TEST(RateLimitsCache, UnusableFilesGiveNothing) {
    const std::string at = stamp(secondsBefore(now, 10));
    // Where the capture time is present and readable it is ten seconds old, so age cannot be the
    // reason for a refusal. The text is judged to its end: a stray x, a misspelt literal or a byte
    // that is not UTF-8 spoils the cache even after the members that matter.
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        R"("2026-06-01T12:00:00.000Z")",
        R"({"rate_limits":{"five_hour":{"used_percentage":42}}})",
        R"({"captured_at":1780315200,"rate_limits":{}})",
        R"({"captured_at":null})",
        cache(at, figures42) + "x",
        cache(at, figures42).substr(0, 40),
        R"({"captured_at":")" + at + R"(","x":tru})",
        "{\"captured_at\":\"" + at + "\",\"x\":\"\xFF\"}",
    };
    for (const auto& json : cases) {
        EXPECT_FALSE(parse(json).has_value()) << json;
    }
}

TEST(RateLimitsCache, AcceptedTimeForms) {
    // The form without an offset is read as local time, so the zone is pinned to keep 11:30 inside
    // the window on every machine.
    test::EnvSetting utc("TZ", "UTC0");
    // All these times mean 11:30 UTC, so only their form decides. With an offset a fraction is
    // required, and one digit will do; without an offset the form with six digits is accepted
    // while three and seven are refused. Reset times are looser and may leave the fraction out.
    const struct {
        const char* capturedAt;
        bool accepted;
    } cases[] = {
        {"2026-06-01T11:30:00.123Z", true},    {"2026-06-01T13:30:00.1+02:00", true},
        {"2026-06-01T11:30:00.123456", true},  {"2026-06-01T11:30:00Z", false},
        {"2026-06-01T13:30:00+02:00", false},  {"2026-06-01T11:30:00", false},
        {"2026-06-01T11:30:00.123", false},    {"2026-06-01T11:30:00.1234567", false},
        {"2026-06-01 11:30:00.123456", false}, {"2026-06-01t11:30:00.123456", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(cache(c.capturedAt, figures42)).has_value(), c.accepted) << c.capturedAt;
    }
}

TEST(RateLimitsCache, LocalFormIsReadInTheCurrentZone) {
    // The same text is judged in four zones. A POSIX TZ value gives the hours to add to local time
    // to reach UTC, so JST-9 lies east of Greenwich, and AZOT1 and EST5 lie west of it.
    const std::string json = cache("2026-06-01T11:30:00.000000", figures42);
    {
        // 11:30 UTC is half an hour old.
        test::EnvSetting zone("TZ", "UTC0");
        EXPECT_TRUE(parse(json).has_value());
    }
    {
        // 11:30 at UTC+9 is 02:30 UTC: stale.
        test::EnvSetting zone("TZ", "JST-9");
        EXPECT_FALSE(parse(json).has_value());
    }
    {
        // 11:30 at UTC−1 is 12:30 UTC: half an hour ahead, still fresh.
        test::EnvSetting zone("TZ", "AZOT1");
        EXPECT_TRUE(parse(json).has_value());
    }
    {
        // 11:30 at UTC−5 is 16:30 UTC: written in another zone, stale rather than fresh for ever.
        test::EnvSetting zone("TZ", "EST5");
        // 16:30 is four and a half hours ahead of `now`, past the one hour that is allowed.
        EXPECT_FALSE(parse(json).has_value());
    }
}

TEST(RateLimitsCache, ReadsTheFileAtItsPath) {
    test::TempTree tree;
    EXPECT_FALSE(readCachedRateLimits(tree.path("missing.json")));
    tree.write("cache.json", cache(stamp(secondsBefore(now, 3599)), figures42));
    const auto read = readCachedRateLimits(tree.path("cache.json"));
    ASSERT_TRUE(read);
    // readCachedRateLimits takes only a path; comparing the capture time with an instant is left
    // to isCurrentFigure. The exact equality also shows that a stamp survives writing and reading
    // without loss.
    EXPECT_EQ(read->capturedAt, secondsBefore(now, 3599));
    EXPECT_DOUBLE_EQ(read->limits.fraction5h, 0.42);
    EXPECT_DOUBLE_EQ(read->limits.fraction7d, 0.075);
}

TEST(RateLimitsCache, AFileLargerThanTheBoundIsUnusable) {
    test::TempTree tree;
    const std::string good = cache(stamp(secondsBefore(now, 10)), figures42);
    // Blank space after the object keeps it valid JSON of any size.
    const struct {
        size_t size;
        bool usable;
    } cases[] = {
        {good.size(), true},
        {RATE_CACHE_MAX_BYTES, true},
        {RATE_CACHE_MAX_BYTES + 1, false},
        {4 * RATE_CACHE_MAX_BYTES, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The subtraction is unsigned, so `good` must not be longer than the smallest size in the
        // table.
        tree.write("cache.json", good + std::string(c.size - good.size(), ' '));
        EXPECT_EQ(readCachedRateLimits(tree.path("cache.json")).has_value(), c.usable);
    }
}

} // namespace
} // namespace tidepool
