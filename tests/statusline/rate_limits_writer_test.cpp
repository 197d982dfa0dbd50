// The cache the writer produces reads back through the cache reader, also while it is rewritten.
#include "statusline/rate_limits_writer.h"
#include "support/env_setting.h"

#include "statusline/status_line_input.h"
#include "support/file_text.h"
#include "support/temp_tree.h"
#include "system/rfc3339.h"
#include "usage/rate_limits_cache.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <time.h>

namespace tidepool {
namespace {

using test::fileText;
using test::TempTree;

// Status line input is parsed, turned into cache text, written to disk and read back with the
// cache reader, so writer and reader are held to the same format. The first tests check the text
// itself: the capture stamp in several time zones and the normalised figures. The later ones check
// folder and file modes, and a reader running while another thread keeps replacing the file.
// Percentages go in, and the reader gives fractions: 42 becomes 0.42.
constexpr const char* subscriberInput =
    R"({"session_id":"abc","model":{"id":"claude-opus-4-6","display_name":"Opus"},)"
    R"("rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1767225600},)"
    R"("seven_day":{"used_percentage":7.5,"resets_at":1767830400}}})";

Instant at(int64_t micros) {
    return Instant(std::chrono::microseconds(micros));
}

TEST(RateLimitsCacheText, ReadsBackFreshWithTheReportedFractionsInAnyZone) {
    const auto limits = parseStatusLineInput(subscriberInput);
    ASSERT_TRUE(limits.has_value());
    const Instant captured = at(1767200000123456);
    // The stamp has exactly three decimals and ends in Z or a numeric offset; the text ends in one
    // newline.
    const std::regex capturedForm(
        R"re(\{"captured_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)", )re"
        R"re("rate_limits": \{.*\}\}\n)re");
    // POSIX zone rules, so that no time-zone database is needed.
    for (const char* zone : {"UTC0", "XST-5:30", "YST3:30", "ZST-14"}) {
        SCOPED_TRACE(zone);
        // POSIX offsets count westward, so XST-5:30 is five and a half hours ahead of UTC and the
        // stamp there reads 22:23:20.123 for 16:53:20.123 UTC. ZST-14 also moves it to the next
        // day.
        const test::EnvSetting scoped("TZ", zone);
        const std::string text = rateLimitsCacheText(limits->figures, captured);
        EXPECT_TRUE(std::regex_match(text, capturedForm)) << text;
        // The stamp starts at index 17, just after the opening {"captured_at": " and runs to the
        // next quote.
        const std::string stamp = text.substr(17, text.find('"', 17) - 17);
        // The stamp keeps milliseconds by cutting, so 123456 microseconds come back as 123000.
        EXPECT_EQ(parseRfc3339(stamp, Fraction::required), at(1767200000123000)) << stamp;

        TempTree home;
        const std::string cache = home.path("rate-limits-cache.json");
        ASSERT_TRUE(writeRateLimitsCache(home.root(), cache, text));
        const auto read = readCachedRateLimits(cache);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->limits.fraction5h, *limits->fraction5h);
        EXPECT_EQ(read->limits.fraction7d, *limits->fraction7d);
        // A figure is current only below the maximum age. The age counts from the cut stamp, so at
        // the second instant it is 456 microseconds past the limit.
        EXPECT_TRUE(isCurrentFigure(*read, plusSeconds(captured, RATE_CACHE_MAX_AGE_SEC - 1.0)));
        EXPECT_FALSE(isCurrentFigure(*read, plusSeconds(captured, RATE_CACHE_MAX_AGE_SEC)));
    }
}

// The cache holds the members the reader takes, each once and in one form, whatever else the
// service's object holds.
TEST(RateLimitsCacheText, KeepsOnlyTheFiguresNormalised) {
    // Where a key is repeated the first one counts: 42 is kept, while the later 90 and the second
    // five_hour are dropped. A reset in milliseconds is divided down to seconds. A percentage that
    // cannot be held drops its whole window, but an unreadable reset drops only the reset.
    const struct {
        const char* name;
        const char* rateLimits;
        const char* cached;
    } cases[] = {
        {"both windows",
         R"({"five_hour":{"used_percentage":42,"resets_at":1767225600},)"
         R"("seven_day":{"used_percentage":7.5,"resets_at":1767830400}})",
         R"({"five_hour": {"used_percentage": 42.0, "resets_at": 1767225600}, )"
         R"("seven_day": {"used_percentage": 7.5, "resets_at": 1767830400}})"},
        {"a reset in milliseconds, repeated keys and other members",
         R"({"five_hour":{"used_percentage":42,"resets_at":1767225600000,"used_percentage":90,)"
         R"("note":"x"},"five_hour":{"used_percentage":1},"other":[1,2]})",
         R"({"five_hour": {"used_percentage": 42.0, "resets_at": 1767225600}})"},
        {"a figure past a double's range",
         R"({"five_hour":{"used_percentage":1e309},"seven_day":{"used_percentage":5}})",
         R"({"seven_day": {"used_percentage": 5.0}})"},
        {"a reset as RFC 3339 text with a fraction",
         R"({"five_hour":{"used_percentage":1,"resets_at":"2026-01-01T00:00:00.5Z"}})",
         R"({"five_hour": {"used_percentage": 1.0, "resets_at": 1767225600.5}})"},
        {"an unreadable reset", R"({"seven_day":{"used_percentage":3,"resets_at":"soon"}})",
         R"({"seven_day": {"used_percentage": 3.0}})"},
    };
    // A fixed zone makes the stamp end in Z, so the whole text can be compared.
    const test::EnvSetting utc("TZ", "UTC0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto limits =
            parseStatusLineInput(std::string(R"({"rate_limits":)") + c.rateLimits + "}");
        ASSERT_TRUE(limits.has_value());
        EXPECT_EQ(rateLimitsCacheText(limits->figures, at(1767200000000000)),
                  std::string(R"({"captured_at": "2025-12-31T16:53:20.000Z", "rate_limits": )") +
                      c.cached + "}\n");
    }
}

TEST(WriteRateLimitsCache, CreatesTheMissingFolderPrivately) {
    TempTree home;
    // Under this mask, default creation modes would leave the folder and file readable by others,
    // so 0700 and 0600 must come from the writer. The old mask is put back before the assertion,
    // because a failed ASSERT leaves the test at once.
    const mode_t oldMask = umask(022);
    const std::string claudeDir = home.path(".claude");
    const std::string cache = claudeDir + "/rate-limits-cache.json";
    // The writer stores the text as given; "x" is no valid time and is still written.
    const bool written = writeRateLimitsCache(claudeDir, cache, "{\"captured_at\": \"x\"}\n");
    umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(test::modeOf(claudeDir), 0700u);
    EXPECT_EQ(test::modeOf(cache), 0600u);
    EXPECT_EQ(fileText(cache), "{\"captured_at\": \"x\"}\n");

    // Only the last folder level is created: with its parent missing too, the write fails.
    EXPECT_FALSE(writeRateLimitsCache(home.path("no/.claude"), home.path("no/.claude/c"), "{}"));
}

// The reader must never see a half-written cache while the writer keeps replacing it.
TEST(WriteRateLimitsCache, AConcurrentReaderAlwaysGetsAWholeCache) {
    TempTree home;
    const std::string claudeDir = home.path(".claude");
    const std::string cache = claudeDir + "/rate-limits-cache.json";
    // Two caches of different sizes, so that a torn mix of both fails to parse.
    const Instant later = plusSeconds(currentInstant(), 4 * 3600.0);
    // The fractions also tell the two caches apart, 0.42 with 0.07 against 0.43 with 0.08. The
    // resets lie four hours ahead, so they do not pass during the test.
    const std::string texts[] = {
        rateLimitsCacheText({42, 7, std::nullopt, std::nullopt}, currentInstant()),
        rateLimitsCacheText({43, 8, later, later}, currentInstant()),
    };
    // The file exists before either loop starts, so a read that finds nothing cannot be blamed on
    // the first write still to come.
    ASSERT_TRUE(writeRateLimitsCache(claudeDir, cache, texts[0]));

    constexpr int writes = 300;
    constexpr int maxReads = 200000;
    std::atomic<bool> writerDone = false;
    // The writer thread only counts its failures; the main thread checks the count once that
    // thread has ended.
    std::atomic<int> failedWrites = 0;
    std::thread writer([&] {
        for (int i = 0; i < writes; ++i) {
            if (!writeRateLimitsCache(claudeDir, cache, texts[i % 2])) {
                ++failedWrites;
            }
        }
        writerDone = true;
    });
    int reads = 0;
    int absent = 0;
    int unexpected = 0;
    while (reads < maxReads && !writerDone) {
        const auto read = readCachedRateLimits(cache);
        ++reads;
        // A read with no result and one whose figure is not current both count as absent, as
        // either would leave the user without figures.
        if (!read || !isCurrentFigure(*read, currentInstant())) {
            ++absent;
        } else if (!(read->limits.fraction5h == 0.42 && read->limits.fraction7d == 0.07) &&
                   !(read->limits.fraction5h == 0.43 && read->limits.fraction7d == 0.08)) {
            // Both fractions must come from the same cache; 0.42 with 0.08, for example, would be
            // a mix of the two.
            ++unexpected;
        }
    }
    // The thread uses locals by reference, so it has to end before they do, and before its count
    // is final.
    writer.join();
    EXPECT_EQ(failedWrites, 0);
    // If the writer finished before the first read, the zero counts below would prove nothing.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(absent, 0) << "of " << reads << " reads";
    EXPECT_EQ(unexpected, 0);
}

} // namespace
} // namespace tidepool
