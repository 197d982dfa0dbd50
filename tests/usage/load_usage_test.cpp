// The snapshot: where the fractions come from, and what a snapshot holds when nothing is there.
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "usage/load_usage.h"
#include "usage/settings.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tidepool {
namespace {

using test::assistantLine;
using test::secondsBefore;
using test::stamp;
using test::TempTree;

// Unix seconds `seconds` from now (before it when negative).
int64_t unixSecondsIn(int64_t seconds) {
    return std::chrono::duration_cast<std::chrono::seconds>(currentInstant().time_since_epoch())
               .count() +
           seconds;
}

struct Fixture {
    TempTree tree;
    UsageData load() const {
        return loadUsageFrom(tree.path("projects"), tree.path("rate-limits-cache.json"));
    }
    // One line of `tokens` input tokens `hoursAgo` hours back.
    void addTokens(const std::string& file, double hoursAgo, int64_t tokens) const {
        const Instant at = secondsBefore(currentInstant(), hoursAgo * 3600);
        tree.write("projects/" + file,
                   assistantLine(at, "claude-opus-4-6", std::to_string(tokens), "0", "0") + "\n");
    }
    void writeCache(double ageSeconds, const std::string& rateLimits) const {
        tree.write("rate-limits-cache.json",
                   R"({"captured_at":")" + stamp(secondsBefore(currentInstant(), ageSeconds)) +
                       "\"" + (rateLimits.empty() ? "" : ",\"rate_limits\":" + rateLimits) + "}");
    }
};

TEST(LoadUsage, NothingToRead) {
    Fixture fixture;
    const Instant before = currentInstant();
    const UsageData data = fixture.load();
    const Instant after = currentInstant();
    EXPECT_EQ(data.pct5h, 0.0);
    EXPECT_EQ(data.pct7d, 0.0);
    EXPECT_FALSE(data.isAPISource);
    EXPECT_EQ(data.w5h.tokens, 0);
    EXPECT_EQ(data.w7d.messages, 0);
    EXPECT_TRUE(data.w7d.byModel.empty());
    EXPECT_GE(data.updatedAt, before);
    EXPECT_LE(data.updatedAt, after);
}

TEST(LoadUsage, EstimatesFromTheBudgetsWithoutClamping) {
    Fixture fixture;
    fixture.addTokens("recent.jsonl", 1, 22000000);
    fixture.addTokens("older.jsonl", 30, 33000000);
    UsageData data = fixture.load();
    EXPECT_EQ(data.w5h.tokens, 22000000);
    EXPECT_EQ(data.w7d.tokens, 55000000);
    EXPECT_EQ(data.pct5h, 0.5);
    EXPECT_EQ(data.pct7d, 0.25);
    EXPECT_FALSE(data.isAPISource);

    fixture.addTokens("recent.jsonl", 1, 88000000);
    data = fixture.load();
    EXPECT_EQ(data.pct5h, 2.0);
}

TEST(LoadUsage, AFreshCacheGivesBothFractionsAndKeepsTheWindows) {
    Fixture fixture;
    fixture.addTokens("recent.jsonl", 1, 22000000);
    fixture.writeCache(
        60, R"({"five_hour":{"used_percentage":42},"seven_day":{"used_percentage":7.5}})");
    UsageData data = fixture.load();
    EXPECT_TRUE(data.isAPISource);
    EXPECT_DOUBLE_EQ(data.pct5h, 0.42);
    EXPECT_DOUBLE_EQ(data.pct7d, 0.075);
    EXPECT_EQ(data.w5h.tokens, 22000000);
    EXPECT_EQ(data.w7d.tokens, 22000000);

    fixture.writeCache(60, "");
    data = fixture.load();
    EXPECT_TRUE(data.isAPISource);
    EXPECT_EQ(data.pct5h, 0.0);
    EXPECT_EQ(data.pct7d, 0.0);
}

TEST(LoadUsage, ResetInstantsComeOnlyWithTheCache) {
    Fixture fixture;
    fixture.addTokens("recent.jsonl", 1, 22000000);
    EXPECT_FALSE(fixture.load().resets5h.has_value());
    EXPECT_FALSE(fixture.load().resets7d.has_value());

    const std::string reset = std::to_string(unixSecondsIn(2 * 3600));
    fixture.writeCache(60, R"({"five_hour":{"used_percentage":42,"resets_at":)" + reset +
                               R"(},"seven_day":{"used_percentage":7.5,"resets_at":"x"}})");
    const UsageData data = fixture.load();
    ASSERT_TRUE(data.resets5h.has_value());
    EXPECT_EQ(data.resets5h->time_since_epoch(), std::chrono::seconds(std::stoll(reset)));
    EXPECT_FALSE(data.resets7d.has_value());

    fixture.writeCache(3600, R"({"five_hour":{"used_percentage":42,"resets_at":)" + reset + "}}");
    EXPECT_FALSE(fixture.load().resets5h.has_value());
}

TEST(LoadUsage, AStaleCacheOrAnEndedWindowFallsBackToTheEstimate) {
    const struct {
        const char* name;
        double ageSeconds;
        std::string rateLimits;
    } cases[] = {
        {"stale", 3600, R"({"five_hour":{"used_percentage":42}})"},
        {"five-hour window ended", 60,
         R"({"five_hour":{"used_percentage":97,"resets_at":)" + std::to_string(unixSecondsIn(-1)) +
             R"(},"seven_day":{"used_percentage":40,"resets_at":)" +
             std::to_string(unixSecondsIn(86400)) + "}}"},
        {"seven-day window ended", 60,
         R"({"five_hour":{"used_percentage":97,"resets_at":)" +
             std::to_string(unixSecondsIn(3600)) +
             R"(},"seven_day":{"used_percentage":40,"resets_at":)" +
             std::to_string(unixSecondsIn(-60)) + "}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.addTokens("recent.jsonl", 1, 22000000);
        fixture.addTokens("older.jsonl", 30, 33000000);
        fixture.writeCache(c.ageSeconds, c.rateLimits);
        const UsageData data = fixture.load();
        EXPECT_FALSE(data.isAPISource);
        EXPECT_EQ(data.pct5h, 0.5);
        EXPECT_EQ(data.pct7d, 0.25);
        EXPECT_FALSE(data.resets5h.has_value());
        EXPECT_FALSE(data.resets7d.has_value());
    }
}

TEST(LoadUsage, ACancelRaisedBeforehandLeavesEveryTranscriptUnread) {
    Fixture fixture;
    fixture.addTokens("a/one.jsonl", 1, 1000);
    fixture.addTokens("b/two.jsonl", 30, 2000);
    std::atomic<bool> cancelled = false;
    const CancelToken token(&cancelled);
    const UsageData counted = loadUsageFrom(fixture.tree.path("projects"),
                                            fixture.tree.path("rate-limits-cache.json"), token);
    EXPECT_EQ(counted.w5h.messages, 1);
    EXPECT_EQ(counted.w7d.messages, 2);

    cancelled = true;
    const UsageData partial = loadUsageFrom(fixture.tree.path("projects"),
                                            fixture.tree.path("rate-limits-cache.json"), token);
    EXPECT_EQ(partial.w5h.messages, 0);
    EXPECT_EQ(partial.w7d.messages, 0);
}

TEST(Settings, PathsAndShortNames) {
    EXPECT_EQ(projectsDir(), claudeDir() + "/projects");
    EXPECT_EQ(rateCache(), claudeDir() + "/rate-limits-cache.json");
    EXPECT_EQ(claudeDir().substr(claudeDir().size() - 8), "/.claude");
    EXPECT_EQ(shortName("claude-opus-4-6"), "opus-4-6");
    EXPECT_EQ(shortName("claude-sonnet-4-5-20250929"), "sonnet-4-5");
    EXPECT_EQ(shortName("claude-opus-4-1-20250805"), "opus-4-1");
    EXPECT_FALSE(shortName("claude-sonnet-4-5"));
    EXPECT_FALSE(shortName("Claude-opus-4-6"));
    EXPECT_FALSE(shortName("claude-opus-4-6 "));
    EXPECT_EQ(shortNames().size(), 6u);
}

TEST(ClaudeDirFor, TakesAnAbsoluteVariableAndOtherwiseTheHome) {
    const struct {
        const char* variable;
        const char* home;
        const char* expected;
    } cases[] = {
        {nullptr, "/home/me", "/home/me/.claude"},
        {"", "/home/me", "/home/me/.claude"},
        {"claude", "/home/me", "/home/me/.claude"},
        {"./claude", "/home/me", "/home/me/.claude"},
        {"~/claude", "/home/me", "/home/me/.claude"},
        {"/srv/claude", "/home/me", "/srv/claude"},
        {"/srv/claude//", "/home/me", "/srv/claude"},
        {"/srv/with space", "", "/srv/with space"},
        {"/", "/home/me", "/"},
        {nullptr, "/home/me/", "/home/me/.claude"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(claudeDirFor(c.variable, c.home), c.expected)
            << (c.variable ? c.variable : "(unset)") << " / " << c.home;
    }
}

TEST(ClaudeDirFor, TheSettingsFileSitsInTheChosenFolder) {
    EXPECT_EQ(claudeSettings(), claudeDir() + "/settings.json");
}

TEST(Records, DefaultsAndFreshIds) {
    const Instant before = currentInstant();
    const UsageData data;
    EXPECT_EQ(data.pct5h, 0.0);
    EXPECT_FALSE(data.isAPISource);
    EXPECT_TRUE(data.w5h.byModel.empty());
    EXPECT_GE(data.updatedAt, before);
    EXPECT_LE(data.updatedAt, currentInstant());
    const ModelUsage a("opus-4-6", 5);
    const ModelUsage b("opus-4-6", 5);
    EXPECT_NE(a.id, b.id);
    const ModelUsage copy = a;
    EXPECT_EQ(copy.id, a.id);
}

} // namespace
} // namespace tidepool
