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
    const std::regex capturedForm(
        R"re(\{"captured_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)", )re"
        R"re("rate_limits": \{.*\}\}\n)re");
    // POSIX zone rules, so that no time-zone database is needed.
    for (const char* zone : {"UTC0", "XST-5:30", "YST3:30", "ZST-14"}) {
        SCOPED_TRACE(zone);
        const test::EnvSetting scoped("TZ", zone);
        const std::string text = rateLimitsCacheText(limits->rateLimitsJson, captured);
        EXPECT_TRUE(std::regex_match(text, capturedForm)) << text;
        EXPECT_NE(text.find(limits->rateLimitsJson), std::string::npos);
        const std::string stamp = text.substr(17, text.find('"', 17) - 17);
        EXPECT_EQ(parseRfc3339(stamp, Fraction::required), at(1767200000123000)) << stamp;

        TempTree home;
        const std::string cache = home.path("rate-limits-cache.json");
        ASSERT_TRUE(writeRateLimitsCache(home.root(), cache, text));
        const auto read = readCachedRateLimits(cache);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->limits.p5h, *limits->fraction5h);
        EXPECT_EQ(read->limits.p7d, *limits->fraction7d);
        EXPECT_TRUE(isCurrentFigure(*read, plusSeconds(captured, RATE_CACHE_MAX_AGE_SEC - 1.0)));
        EXPECT_FALSE(isCurrentFigure(*read, plusSeconds(captured, RATE_CACHE_MAX_AGE_SEC)));
    }
}

TEST(WriteRateLimitsCache, CreatesTheMissingFolderPrivately) {
    TempTree home;
    const mode_t oldMask = umask(022);
    const std::string claudeDir = home.path(".claude");
    const std::string cache = claudeDir + "/rate-limits-cache.json";
    const bool written = writeRateLimitsCache(claudeDir, cache, "{\"captured_at\": \"x\"}\n");
    umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(test::modeOf(claudeDir), 0700u);
    EXPECT_EQ(test::modeOf(cache), 0600u);
    EXPECT_EQ(fileText(cache), "{\"captured_at\": \"x\"}\n");

    EXPECT_FALSE(writeRateLimitsCache(home.path("no/.claude"), home.path("no/.claude/c"), "{}"));
}

// The reader must never see a half-written cache while the writer keeps replacing it.
TEST(WriteRateLimitsCache, AConcurrentReaderAlwaysGetsAWholeCache) {
    TempTree home;
    const std::string claudeDir = home.path(".claude");
    const std::string cache = claudeDir + "/rate-limits-cache.json";
    // Two caches of different sizes, so that a torn mix of both fails to parse.
    const std::string padding(20000, 'x');
    const std::string texts[] = {
        rateLimitsCacheText(R"({"five_hour": {"used_percentage": 42}, "seven_day": )"
                            R"({"used_percentage": 7}})",
                            currentInstant()),
        rateLimitsCacheText(R"({"five_hour": {"used_percentage": 43}, "seven_day": )"
                            R"({"used_percentage": 8}, "note": ")" +
                                padding + "\"}",
                            currentInstant()),
    };
    ASSERT_TRUE(writeRateLimitsCache(claudeDir, cache, texts[0]));

    constexpr int writes = 300;
    constexpr int maxReads = 200000;
    std::atomic<bool> writerDone = false;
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
        if (!read || !isCurrentFigure(*read, currentInstant())) {
            ++absent;
        } else if (!(read->limits.p5h == 0.42 && read->limits.p7d == 0.07) &&
                   !(read->limits.p5h == 0.43 && read->limits.p7d == 0.08)) {
            ++unexpected;
        }
    }
    writer.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(absent, 0) << "of " << reads << " reads";
    EXPECT_EQ(unexpected, 0);
}

} // namespace
} // namespace tidepool
