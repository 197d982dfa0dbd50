// Home directory, base folders, cancel tokens, path joining, instants, local date-times and UUIDs.
#include "support/env_setting.h"
#include "system/cancel_token.h"
#include "system/home_directory.h"
#include "system/instant.h"
#include "system/local_date.h"
#include "system/path.h"
#include "system/uuid.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace tidepool {
namespace {

// Checks small system helpers against fixed expected values, each test standing alone. Where a
// result depends on HOME, the XDG variables or TZ, an EnvSetting that lives for one block, loop
// pass or test is made before the helper is called. Joined paths, cancel tokens and instant
// arithmetic take their inputs as arguments instead. UUIDs are random, so their form and the
// absence of repeats are checked.
TEST(HomeDirectory, AbsoluteHomeElseThePasswordDatabase) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, because getpwuid returns static storage that a later lookup may overwrite.
    const std::string fromDatabase = entry->pw_dir;
    {
        test::EnvSetting home("HOME", "/home/with spaces");
        EXPECT_EQ(homeDirectory(), "/home/with spaces");
    }
    // The cast gives all three elements one type; a bare nullptr would make the list's type
    // impossible to deduce.
    for (const char* value : {"relative/home", "", static_cast<const char*>(nullptr)}) {
        test::EnvSetting home("HOME", value);
        EXPECT_EQ(homeDirectory(), fromDatabase) << (value ? value : "(unset)");
    }
}

TEST(UserBaseFolders, AbsoluteXdgVariableElseTheFolderInTheHome) {
    // A variable counts when it starts with a slash, even with an empty home; "~/dir" is not
    // expanded. With neither usable the result is empty, not "/.cache".
    const struct {
        const char* xdg;
        const char* home;
        const char* cache;
        const char* config;
    } cases[] = {
        {"/var/me", "/home/me", "/var/me", "/var/me"},
        {"/var/me", "", "/var/me", "/var/me"},
        {nullptr, "/home/me", "/home/me/.cache", "/home/me/.config"},
        {"", "/home/me", "/home/me/.cache", "/home/me/.config"},
        {"relative/dir", "/home/me", "/home/me/.cache", "/home/me/.config"},
        {"~/dir", "/home/me", "/home/me/.cache", "/home/me/.config"},
        {nullptr, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(userCacheFolderFor(c.xdg, c.home), c.cache);
        EXPECT_EQ(userConfigFolderFor(c.xdg, c.home), c.config);
    }
    test::EnvSetting home("HOME", "/home/from-env");
    test::EnvSetting cache("XDG_CACHE_HOME", nullptr);
    test::EnvSetting config("XDG_CONFIG_HOME", "/etc/from-env");
    EXPECT_EQ(userCacheFolder(), "/home/from-env/.cache");
    EXPECT_EQ(userConfigFolder(), "/etc/from-env");
}

TEST(CancelToken, FlagOrDeadline) {
    using std::chrono::steady_clock;
    const auto past = steady_clock::now() - std::chrono::seconds(1);
    const auto future = steady_clock::now() + std::chrono::hours(1);
    std::atomic<bool> flag{false};
    const CancelToken token(&flag);
    EXPECT_FALSE(token.withDeadline(future).isCancelled());
    EXPECT_TRUE(token.withDeadline(past).isCancelled());
    // Adding a deadline keeps the earlier of the two, so a later one cannot extend a token that
    // has already expired.
    EXPECT_TRUE(token.withDeadline(past).withDeadline(future).isCancelled()) << "earlier stays";
    EXPECT_TRUE(CancelToken().withDeadline(past).isCancelled());
    // Made while the flag is still false: the derived token must go on reading the flag itself,
    // not a value taken now.
    const CancelToken bounded = token.withDeadline(future);
    flag = true;
    EXPECT_TRUE(bounded.isCancelled()) << "the flag still counts";
}

TEST(AppendPath, JoinsWithOneSlash) {
    EXPECT_EQ(appendPath("/Users/me", ".claude"), "/Users/me/.claude");
    EXPECT_EQ(appendPath("/Users/me/", "shoalkit/reefcount.py"), "/Users/me/shoalkit/reefcount.py");
    EXPECT_EQ(appendPath("/", ".claude"), "/.claude");
    EXPECT_EQ(appendPath("/a b", "/c"), "/a b/c");
}

TEST(PlusSeconds, MovesExactlyAndSaturates) {
    const Instant base(std::chrono::microseconds(1748770212345678));
    // Instants count microseconds, so -18000 s is -18000000000 and the comparison is exact.
    EXPECT_EQ(plusSeconds(base, -18000.0).time_since_epoch().count(),
              1748770212345678 - 18000000000);
    EXPECT_EQ(plusSeconds(base, 0.000001).time_since_epoch().count(), 1748770212345679);
    EXPECT_EQ(plusSeconds(base, 1e300), Instant::max());
    EXPECT_EQ(plusSeconds(base, -1e300), Instant::min());
    // About -3.3e22 seconds, far beyond what 64-bit microseconds hold; converting such a double to
    // an integer without clamping is undefined.
    EXPECT_EQ(plusSeconds(base, static_cast<double>(std::numeric_limits<int64_t>::min()) * 3600.0),
              Instant::min());
    EXPECT_DOUBLE_EQ(secondsBetween(plusSeconds(base, 3599.5), base), 3599.5);
    // The span is 2^64 - 1 microseconds, too wide for a signed 64-bit difference.
    EXPECT_DOUBLE_EQ(secondsBetween(Instant::min(), Instant::max()), -18446744073709.551615);
}

TEST(ParseLocalMicros, ReadsInTheCurrentZone) {
    const char* text = "2025-06-01T11:30:12.345678";
    {
        test::EnvSetting zone("TZ", "UTC0");
        EXPECT_EQ(parseLocalMicros(text)->time_since_epoch().count(), 1748777412345678);
    }
    {
        // POSIX counts the offset westward, so "JST-9" is nine hours east of UTC and the same
        // clock time falls 32400 s earlier.
        test::EnvSetting zone("TZ", "JST-9");
        EXPECT_EQ(parseLocalMicros(text)->time_since_epoch().count(), 1748745012345678);
    }
    {
        test::EnvSetting zone("TZ", "UTC0");
        // One second before the epoch is -1 in seconds, the value mktime also returns on failure,
        // yet it is a valid time here.
        EXPECT_EQ(parseLocalMicros("1969-12-31T23:59:59.000000")->time_since_epoch().count(),
                  -1000000);
    }
}

TEST(ParseLocalMicros, RejectsOtherForms) {
    test::EnvSetting zone("TZ", "UTC0");
    // The fraction needs exactly six digits and nothing may follow it. 30 February and second 60
    // are refused rather than rolled over into the next day or minute.
    for (const char* text :
         {"2025-06-01T11:30:12", "2025-06-01T11:30:12.345", "2025-06-01T11:30:12.3456789",
          "2025-06-01T11:30:12.345678Z", "2025-06-01 11:30:12.345678", "2025-02-30T11:30:12.345678",
          "2025-06-01T11:30:60.000000", "2025-06-01T11:30:12.34567x", ""}) {
        EXPECT_FALSE(parseLocalMicros(text)) << text;
    }
}

TEST(RandomUuid, FreshVersionFourIdentifiers) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = randomUuid();
        const std::string text = id.toString();
        // An assertion, since the fixed positions read below need the full length. After groups of
        // 8 and 4 digits with their hyphens, the version digit is at 14; the variant digit is at
        // 19.
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
} // namespace tidepool
